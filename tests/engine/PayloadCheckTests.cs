namespace KaveloRemote.AgentCore.EngineTests
{
    using System;
    using System.Collections.Generic;
    using System.IO;
    using System.Text;
    using NUnit.Framework;

    // The installer refuses a customer payload unless its source passes these rules, in this
    // order; run here over the assembled file so that a build that ships is a build it accepts.
    [TestFixture]
    public class PayloadCheckTests
    {
        private static readonly string[] StabilitySet =
        {
            "CaptureProfile(_captureProfile",
            "AUTO_RECONNECT",
            "ADAPTIVE_QUALITY",
            "ServicePointManager.DefaultConnectionLimit = 16",
            "RetryDelay(failures",
            "&wait=8000",
            "QuickFingerprint",
            "InterpolationMode.HighQualityBicubic",
            "MaxFrameBytes = 3650000",
            "BIDIRECTIONAL_FILE_TRANSFER",
            "SHARP_TEXT_CAPTURE",
            "SET_STREAM_PROFILE",
            "REQUEST_FILE_UPLOAD",
        };

        private static readonly string[] CompactWindowSet =
        {
            "private readonly Label[] _accessCodeSlots = new Label[6]",
            "StartupStatusForm",
            "KAVELO 원격을 실행하고 있습니다",
            "최신 버전으로 업데이트하고 있습니다",
            "SingleInstanceCoordinator",
            "KAVELO 원격이 이미 실행 중입니다",
            "CopyDataMessage",
            "private const int CompactClientWidth = 380",
            "private const int CompactJoinHeight = 470",
            "_keypadPanel.Visible = true",
            "키보드 숫자키 또는 아래 키패드로 입력하세요.",
            "protected override bool ProcessCmdKey",
            "Keys.NumPad0",
            "ClientSize = new Size(CompactClientWidth, CompactJoinHeight)",
            "원격지원 시작",
            "ScheduleApplicationClose(900)",
            "KAVELO 원격",
            "AssemblyProduct(\"KAVELO 원격\")",
            "_accessCode.CanFocus",
            "_accessCode.Focus()",
        };

        private static readonly string[] KeypadToggleSet = { "키패드 열기", "키패드 닫기", "ToggleKeypad()", "private bool _keypadExpanded" };

        private string _folder;
        private string _source;

        [TestFixtureSetUp]
        public void ReadPayload()
        {
            _folder = Environment.GetEnvironmentVariable("KV_CUSTOMER_PAYLOAD");
            Assert.IsFalse(string.IsNullOrEmpty(_folder), "KV_CUSTOMER_PAYLOAD names the assembled customer payload");
            byte[] bytes = File.ReadAllBytes(Path.Combine(_folder, "KaveloRemote.CustomerAgent.cs"));
            Assert.IsFalse(bytes.Length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF, "UTF-8 without a byte-order mark");
            _source = new UTF8Encoding(false, true).GetString(bytes);
        }

        [Test]
        public void QualityParameterIsWrittenOnlyInFull()
        {
            string rest = _source.Replace("System.Drawing.Imaging.Encoder.Quality", string.Empty);
            Assert.IsFalse(rest.Contains("Encoder.Quality"), "a short Encoder.Quality marks an old source");
            StringAssert.Contains("new System.Drawing.Imaging.EncoderParameter(System.Drawing.Imaging.Encoder.Quality, quality)", _source);
        }

        [Test]
        public void StabilitySetIsPresent()
        {
            AssertAllPresent(StabilitySet);
        }

        [Test]
        public void VersionAndIconArePresent()
        {
            StringAssert.Contains("0.5.10.17", _source);
            Assert.IsTrue(File.Exists(Path.Combine(_folder, "KAVELO-Remote.ico")), "KAVELO-Remote.ico beside the source");
        }

        [Test]
        public void ThreadCreationHasTheCompatibleForm()
        {
            Assert.IsFalse(_source.Contains("Thread worker = new Thread(delegate"));
            StringAssert.Contains("new Thread(new ThreadStart(delegate()", _source);
        }

        [Test]
        public void CompactWindowSetIsPresentAndTheKeypadToggleGone()
        {
            AssertAllPresent(CompactWindowSet);
            foreach (string snippet in KeypadToggleSet)
            {
                Assert.IsFalse(_source.Contains(snippet), "forbidden: " + snippet);
            }
        }

        [Test]
        public void FrameUploadHasItsLongTimeout()
        {
            StringAssert.Contains("request.Timeout = 45000", _source);
        }

        [Test]
        public void ConfigurationAsksForTheFramework45Only()
        {
            string config = File.ReadAllText(Path.Combine(_folder, "KaveloRemote.CustomerAgent.exe.config"), Encoding.UTF8);
            StringAssert.Contains(".NETFramework,Version=v4.5", config);
            Assert.IsFalse(config.Contains("Version=v4.7.2"));
            Assert.IsFalse(config.Contains("Version=v4.8"));
        }

        private void AssertAllPresent(IEnumerable<string> snippets)
        {
            List<string> missing = new List<string>();
            foreach (string snippet in snippets)
            {
                if (!_source.Contains(snippet))
                {
                    missing.Add(snippet);
                }
            }

            CollectionAssert.IsEmpty(missing, "missing from the assembled source");
        }
    }
}
