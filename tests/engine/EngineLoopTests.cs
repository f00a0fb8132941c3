namespace KaveloRemote.AgentCore.EngineTests
{
    using System;
    using System.Collections.Generic;
    using System.Drawing;
    using System.IO;
    using System.Linq;
    using System.Text;
    using System.Threading;
    using System.Windows.Forms;
    using NUnit.Framework;

    // A server that answers from a script and writes down what it was asked.
    internal sealed class ScriptedApi : ApiClient
    {
        private readonly object _sync = new object();
        public readonly List<string> Calls = new List<string>();
        public readonly List<Dictionary<string, object>> Bodies = new List<Dictionary<string, object>>();
        public readonly List<Rectangle> FrameScreens = new List<Rectangle>();
        public readonly List<DateTime> FrameTimes = new List<DateTime>();
        public Func<string, Dictionary<string, object>> Json = delegate { return new Dictionary<string, object>(); };
        public Action<byte[]> Frame = delegate { };
        public Action<string, string> Download = delegate { };

        public ScriptedApi()
            : base("http://engine.test")
        {
        }

        public override Dictionary<string, object> SendJson(string method, string path, Dictionary<string, object> body, string bearerToken)
        {
            Record(method + " " + path, body);
            Thread.Sleep(5);
            return Json(method + " " + path);
        }

        public override void UploadFrame(string path, byte[] jpeg, string bearerToken, int left, int top, int width, int height, DateTime capturedAtUtc)
        {
            lock (_sync)
            {
                FrameScreens.Add(new Rectangle(left, top, width, height));
                FrameTimes.Add(capturedAtUtc);
            }

            Record("PUT " + path, null);
            Frame(jpeg);
        }

        public override Dictionary<string, object> UploadFile(string path, string localPath, string bearerToken)
        {
            Record("PUT " + path + " " + File.ReadAllText(localPath), null);
            return new Dictionary<string, object>();
        }

        public override void DownloadFile(string path, string outputPath, string bearerToken)
        {
            Record("GET " + path, null);
            Download(path, outputPath);
        }

        public int Count(string prefix)
        {
            lock (_sync)
            {
                return Calls.Count(c => c.StartsWith(prefix, StringComparison.Ordinal));
            }
        }

        public List<string> Snapshot()
        {
            lock (_sync)
            {
                return new List<string>(Calls);
            }
        }

        public List<Dictionary<string, object>> BodiesOf(string call)
        {
            lock (_sync)
            {
                List<Dictionary<string, object>> result = new List<Dictionary<string, object>>();
                for (int i = 0; i < Calls.Count; i++)
                {
                    if (Calls[i] == call)
                    {
                        result.Add(Bodies[i]);
                    }
                }

                return result;
            }
        }

        private void Record(string call, Dictionary<string, object> body)
        {
            lock (_sync)
            {
                Calls.Add(call);
                Bodies.Add(body);
            }
        }
    }

    // A window that does what it is asked at once, on the calling thread, and remembers it.
    internal sealed class RecordingHost : ISessionHost
    {
        private readonly object _sync = new object();
        public readonly List<string> Errors = new List<string>();
        public readonly List<string> Boxes = new List<string>();
        public readonly List<string> Closed = new List<string>();
        public DialogResult Answer = DialogResult.No;

        public IWin32Window DialogOwner
        {
            get { return null; }
        }

        public void SafeUi(Action action)
        {
            action();
        }

        public T InvokeOnUi<T>(Func<T> call)
        {
            return call();
        }

        public DialogResult ShowMessageBox(string text, string caption, MessageBoxButtons buttons, MessageBoxIcon icon, MessageBoxDefaultButton defaultButton)
        {
            lock (_sync)
            {
                // Information and Asterisk are one value; name it as the product means it.
                string iconName = icon == MessageBoxIcon.Information ? "Information" : icon.ToString();
                Boxes.Add(caption + "|" + text + "|" + buttons + "|" + iconName + "|" + defaultButton);
            }

            return buttons == MessageBoxButtons.YesNo ? Answer : DialogResult.OK;
        }

        public void RenderActive()
        {
        }

        public void UpdateTechnicalStatus(Rectangle screen, string channel)
        {
        }

        public void ShowActiveError(string message)
        {
            lock (_sync)
            {
                Errors.Add(message);
            }
        }

        public void EnablePauseButton(bool enabled)
        {
        }

        public void EnableEndButton(bool enabled)
        {
        }

        public void OnRemoteLoopsStarting()
        {
        }

        public void OnServerClosed(string message)
        {
            lock (_sync)
            {
                Closed.Add(message);
            }
        }

        public void OnUserEnded(bool closeAfter)
        {
        }

        public List<string> ErrorsSnapshot()
        {
            lock (_sync)
            {
                return new List<string>(Errors);
            }
        }
    }

    [TestFixture]
    public class EngineLoopTests
    {
        private static readonly Rectangle TwoMonitors = new Rectangle(-1920, 0, 3840, 1080);
        private ScriptedApi _api;
        private RecordingHost _host;
        private SessionEngine _engine;
        private string _folder;

        [SetUp]
        public void SetUp()
        {
            _api = new ScriptedApi();
            _host = new RecordingHost();
            SessionFlavor flavor = new SessionFlavor();
            flavor.HeartbeatMetadata = delegate(Dictionary<string, object> screen) { return new Dictionary<string, object>(); };
            flavor.HeartbeatStatus = delegate(Dictionary<string, object> response) { return JsonValue.GetString(response, "sessionStatus"); };
            flavor.HeartbeatGapMs = 2000;
            flavor.DefaultCommandMessage = "완료";
            flavor.FileRequestShownMessage = "고객 파일 선택 요청 표시";
            flavor.PausedRefusalMessage = "고객이 제어를 일시중지했습니다.";
            _engine = new SessionEngine(_host, flavor);
            _engine.Api = _api;
            _engine.CustomerToken = "token";
            _engine.Session = new SessionModel();
            _engine.Session.Permissions.AddRange(new[] { "VIEW_SCREEN", "CONTROL_INPUT", "RECEIVE_FILES" });
            _engine.SessionStatus = "ACTIVE";
            _engine.VirtualScreenReader = delegate { return TwoMonitors; };
            _engine.FrameCapturer = delegate { return Encoding.ASCII.GetBytes("still frame"); };
            _folder = Path.Combine(Path.GetTempPath(), "kv-engine-loop-" + Guid.NewGuid().ToString("N"));
            string folder = _folder;
            _engine.DownloadFolderReader = delegate { return folder; };
        }

        [TearDown]
        public void TearDown()
        {
            _engine.StopRemoteLoops();
            if (Directory.Exists(_folder))
            {
                Directory.Delete(_folder, true);
            }
        }

        [Test]
        public void StillScreenIsSentAgainOnlyAfterItsTime()
        {
            _engine.StartRemoteLoops();
            Assert.IsTrue(WaitFor(delegate { return _api.Count("PUT /api/customer/remote/frame") >= 3; }, 20000));
            _engine.StopRemoteLoops();

            List<DateTime> times;
            lock (_api)
            {
                times = new List<DateTime>(_api.FrameTimes);
                CollectionAssert.AreEqual(new[] { TwoMonitors, TwoMonitors, TwoMonitors }, _api.FrameScreens.GetRange(0, 3));
            }

            for (int i = 1; i < times.Count; i++)
            {
                Assert.GreaterOrEqual((times[i] - times[i - 1]).TotalMilliseconds, 1400, "upload " + i);
            }
        }

        [Test]
        public void ChangingScreenIsSentEveryPass()
        {
            int counter = 0;
            _engine.FrameCapturer = delegate { return BitConverter.GetBytes(Interlocked.Increment(ref counter)); };
            _engine.StartRemoteLoops();
            Assert.IsTrue(WaitFor(delegate { return _api.Count("PUT /api/customer/remote/frame") >= 4; }, 20000));
            _engine.StopRemoteLoops();
            Assert.Less((_api.FrameTimes[3] - _api.FrameTimes[0]).TotalMilliseconds, 4200);
        }

        [Test]
        public void RefusedFrameWhilePausedPausesTheCapture()
        {
            _engine.SetStreamPreference("BALANCED");
            _api.Frame = delegate { throw new ApiException(409, "CONTROL_PAUSED", "일시중지"); };
            _engine.StartRemoteLoops();
            _engine.SetStreamPreference("BALANCED");
            Assert.IsTrue(WaitFor(delegate { return _engine.SessionStatus == "PAUSED"; }, 10000));
            int uploads = _api.Count("PUT /api/customer/remote/frame");
            Thread.Sleep(1000);
            Assert.AreEqual(uploads, _api.Count("PUT /api/customer/remote/frame"), "nothing is captured while paused");
            Assert.AreEqual(1, _engine.CurrentCaptureProfile, "a pause is no failure");
            Assert.IsEmpty(_host.ErrorsSnapshot());
        }

        [Test]
        public void CaptureFailureLightensTheStreamAndSaysWhy()
        {
            _engine.FrameCapturer = delegate { throw new InvalidOperationException("캡처할 화면을 찾지 못했습니다."); };
            _engine.StartRemoteLoops();
            // The heartbeat clears the error at its next success; the capture sets it again.
            Assert.IsTrue(WaitFor(delegate { return _engine.LastEngineError == "캡처할 화면을 찾지 못했습니다."; }, 10000));
            Assert.GreaterOrEqual(_engine.CurrentCaptureProfile, 1);
            Assert.Contains("화면 캡처 지연 · 자동 복구 중: 캡처할 화면을 찾지 못했습니다. (UAC 보안 화면은 지원하지 않습니다.)", _host.ErrorsSnapshot());
        }

        [Test]
        public void UploadFailureLightensTheStreamAndSaysWhy()
        {
            _api.Frame = delegate { throw new ApiException(503, string.Empty, "서버 요청에 실패했습니다. (503)"); };
            _engine.StartRemoteLoops();
            Assert.IsTrue(WaitFor(delegate { return _engine.CurrentCaptureProfile >= 1; }, 10000));
            Assert.Contains("화면 전송 지연 · 자동 화질 조정 및 재연결 중: 서버 요청에 실패했습니다. (503)", _host.ErrorsSnapshot());
        }

        [Test]
        public void EndedSessionClosesOnceFromTheCapture()
        {
            _api.Frame = delegate { throw new ApiException(410, "SESSION_ENDED", "세션이 종료되었습니다."); };
            _engine.StartRemoteLoops();
            Assert.IsTrue(WaitFor(delegate { return _host.Closed.Count > 0; }, 10000));
            Thread.Sleep(500);
            CollectionAssert.AreEqual(new[] { "세션이 종료되었습니다." }, _host.Closed);
        }

        [Test]
        public void CommandsRunInOrderWithACursorAndAResultEach()
        {
            _engine.Session.Permissions.Remove("VIEW_SCREEN");
            int polls = 0;
            _api.Json = delegate(string call)
            {
                if (!call.StartsWith("GET /api/customer/remote/commands", StringComparison.Ordinal))
                {
                    return new Dictionary<string, object>();
                }

                int poll = Interlocked.Increment(ref polls);
                if (poll == 1)
                {
                    return Response("ACTIVE", 7, Command(5, "SET_STREAM_PROFILE", "mode", "fast"), Command(6, "TEXT_PASTE", "text", "x"));
                }

                if (poll == 2)
                {
                    // No cursor in this answer: the next poll asks from 7 again.
                    return Response("PAUSED", null, Command(7, "MOUSE_MOVE", "x", 0.5));
                }

                Thread.Sleep(100);
                return Response(null, 9);
            };
            _engine.StartRemoteLoops();
            Assert.IsTrue(WaitFor(delegate { return _api.Count("GET /api/customer/remote/commands") >= 4; }, 10000));
            _engine.StopRemoteLoops();

            List<string> calls = _api.Snapshot().Where(c => c.Contains("/remote/command")).ToList();
            CollectionAssert.AreEqual(
                new[]
                {
                    "GET /api/customer/remote/commands?after=0&wait=8000",
                    "POST /api/customer/remote/command-result",
                    "POST /api/customer/remote/command-result",
                    "GET /api/customer/remote/commands?after=7&wait=8000",
                    "POST /api/customer/remote/command-result",
                    "GET /api/customer/remote/commands?after=7&wait=8000",
                    "GET /api/customer/remote/commands?after=9&wait=8000",
                },
                calls.GetRange(0, 7));
            List<Dictionary<string, object>> results = _api.BodiesOf("POST /api/customer/remote/command-result");
            Assert.AreEqual("5|True|화질 모드 FAST", Describe(results[0]));
            Assert.AreEqual("6|False|텍스트 입력 권한이 없습니다.", Describe(results[1]));
            Assert.AreEqual("7|False|고객이 제어를 일시중지했습니다.", Describe(results[2]));
            Assert.AreEqual("FAST", _engine.StreamPreference);
            Assert.AreEqual(215, _engine.CaptureIntervalForProfile(_engine.CurrentCaptureProfile));
        }

        [Test]
        public void ClosedStatusInAPollEndsTheSessionAndStillAnswersItsCommands()
        {
            _engine.Session.Permissions.Remove("VIEW_SCREEN");
            _api.Json = delegate(string call)
            {
                if (call.StartsWith("GET /api/customer/remote/commands", StringComparison.Ordinal))
                {
                    return Response("COMPLETED", 3, Command("a", "KEY_PRESS", "code", "KeyA"));
                }

                return new Dictionary<string, object>();
            };
            _engine.StartRemoteLoops();
            Assert.IsTrue(WaitFor(delegate { return _api.Count("POST /api/customer/remote/command-result") == 1; }, 10000));
            Thread.Sleep(300);
            CollectionAssert.AreEqual(new[] { "상담원 또는 서버에서 원격지원 세션을 종료했습니다." }, _host.Closed);
            Assert.AreEqual("a|False|고객이 제어를 일시중지했습니다.", Describe(_api.BodiesOf("POST /api/customer/remote/command-result")[0]));
            Assert.AreEqual(1, _api.Count("GET /api/customer/remote/commands"), "the loop has stopped");
        }

        [Test]
        public void OfferIsAskedOnceWithNoAsTheDefault()
        {
            _host.Answer = DialogResult.No;
            Dictionary<string, object> offer = Transfer("t1", "PENDING_APPROVAL", "../보고서.pdf", 1536, "00");
            _engine.HandleIncomingFileApproval(offer);
            _engine.HandleIncomingFileApproval(offer);

            CollectionAssert.AreEqual(
                new[] { "KAVELO 원격 파일 받기|상담원이 다음 파일을 보내려고 합니다.\r\n\r\n보고서.pdf\r\n1.5 KB\r\n\r\n받으시겠습니까?|YesNo|Question|Button2" },
                _host.Boxes);
            List<Dictionary<string, object>> decisions = _api.BodiesOf("POST /api/customer/file-transfers/t1/decision");
            Assert.AreEqual(1, decisions.Count);
            Assert.AreEqual(false, decisions[0]["approve"]);
            CollectionAssert.AreEqual(new[] { "상담원 파일 수신을 거절했습니다: 보고서.pdf" }, _host.Errors);
        }

        [Test]
        public void FailedDecisionIsAskedAgain()
        {
            _host.Answer = DialogResult.Yes;
            _api.Json = delegate { throw new ApiException(0, "NETWORK_ERROR", "원격지원 서버에 연결하지 못했습니다."); };
            Dictionary<string, object> offer = Transfer("t2", "PENDING_APPROVAL", "a.txt", 1, "00");
            _engine.HandleIncomingFileApproval(offer);
            _api.Json = delegate { return new Dictionary<string, object>(); };
            _engine.HandleIncomingFileApproval(offer);

            Assert.AreEqual(2, _host.Boxes.Count);
            Assert.AreEqual("파일 수신 승인 처리 실패: 원격지원 서버에 연결하지 못했습니다.", _host.Errors[0]);
            Assert.AreEqual(true, _api.BodiesOf("POST /api/customer/file-transfers/t2/decision")[1]["approve"]);
        }

        [Test]
        public void DownloadLandsOnceUnderAUniqueNameWithItsDigestChecked()
        {
            byte[] content = Encoding.UTF8.GetBytes("매출 보고서");
            _api.Download = delegate(string path, string output) { File.WriteAllBytes(output, content); };
            string digest = Sha256(content).ToUpperInvariant();
            Directory.CreateDirectory(_folder);
            File.WriteAllText(Path.Combine(_folder, "report.pdf"), "older");

            _engine.HandleIncomingFileDownload(Transfer("d1", "READY", "report.pdf", content.Length, digest));
            _engine.HandleIncomingFileDownload(Transfer("D1", "DOWNLOADED", "report.pdf", content.Length, digest));

            string landed = Path.Combine(_folder, "report (2).pdf");
            CollectionAssert.AreEqual(content, File.ReadAllBytes(landed));
            Assert.AreEqual(1, _api.Count("GET /api/customer/file-transfers/d1/download"), "ids are compared without case");
            CollectionAssert.AreEqual(
                new[] { "KAVELO 원격 파일 수신|파일을 안전하게 받았습니다.\r\n\r\n" + landed + "|OK|Information|Button1" },
                _host.Boxes);
            Assert.IsEmpty(_host.Errors);
        }

        [TestCase("0000000000000000000000000000000000000000000000000000000000000000")]
        [TestCase("")]
        public void WrongDigestLeavesNothingAndTriesAgain(string digest)
        {
            _api.Download = delegate(string path, string output) { File.WriteAllText(output, "tampered"); };
            Dictionary<string, object> transfer = Transfer("d2", "READY", "app.exe", 8, digest);
            _engine.HandleIncomingFileDownload(transfer);
            _engine.HandleIncomingFileDownload(transfer);

            Assert.AreEqual(2, _api.Count("GET /api/customer/file-transfers/d2/download"));
            CollectionAssert.IsEmpty(Directory.GetFiles(_folder));
            CollectionAssert.AreEqual(new[] { "파일 받기 실패: 파일 무결성 확인에 실패했습니다.", "파일 받기 실패: 파일 무결성 확인에 실패했습니다." }, _host.Errors);
        }

        [Test]
        public void BrokenDownloadLeavesNoPartialFile()
        {
            _api.Download = delegate(string path, string output)
            {
                File.WriteAllText(output, "half");
                throw new IOException("연결이 끊어졌습니다.");
            };
            _engine.HandleIncomingFileDownload(Transfer("d3", "READY", "big.zip", 100, "ab"));
            CollectionAssert.IsEmpty(Directory.GetFiles(_folder));
            CollectionAssert.AreEqual(new[] { "파일 받기 실패: 연결이 끊어졌습니다." }, _host.Errors);
        }

        [Test]
        public void LoopActsOnOperatorOffersOnly()
        {
            _engine.Session.Permissions.Remove("VIEW_SCREEN");
            _host.Answer = DialogResult.Yes;
            _api.Json = delegate(string call)
            {
                Dictionary<string, object> response = new Dictionary<string, object>();
                if (call == "GET /api/customer/file-transfers")
                {
                    response["fileTransfers"] = new object[]
                    {
                        Transfer(string.Empty, "PENDING_APPROVAL", "no-id.txt", 1, "00"),
                        Transfer("up", "PENDING_APPROVAL", "mine.txt", 1, "00", "CUSTOMER_TO_OPERATOR"),
                        Transfer("rej", "REJECTED", "old.txt", 1, "00"),
                        Transfer("ask", "PENDING_APPROVAL", "new.txt", 1, "00"),
                    };
                }

                return response;
            };
            _engine.StartRemoteLoops();
            Assert.IsTrue(WaitFor(delegate { return _api.Count("GET /api/customer/file-transfers") >= 3; }, 10000));
            _engine.StopRemoteLoops();
            Assert.AreEqual(1, _host.Boxes.Count);
            StringAssert.Contains("new.txt", _host.Boxes[0]);
            Assert.AreEqual(1, _api.Count("POST /api/customer/file-transfers/ask/decision"));
        }

        [Test]
        public void PausedSessionAsksNothing()
        {
            _engine.SessionStatus = "PAUSED";
            _engine.StartRemoteLoops();
            Thread.Sleep(1500);
            _engine.StopRemoteLoops();
            Assert.AreEqual(0, _api.Count("GET /api/customer/file-transfers"));
            Assert.AreEqual(0, _api.Count("PUT /api/customer/remote/frame"));
        }

        // Chosen file size against the limit: sent or refused.
        [TestCase(10, 10, true)]
        [TestCase(11, 10, false)]
        [TestCase(0, 0, true)]
        [TestCase(1, 0, false)]
        public void ChosenFileAgainstTheLimit(int size, long limit, bool sent)
        {
            Directory.CreateDirectory(_folder);
            string path = Path.Combine(_folder, "영수증.txt");
            File.WriteAllText(path, new string('a', size));
            _engine.CustomerFilePicker = delegate { return path; };
            _api.Json = delegate(string call)
            {
                Dictionary<string, object> transfer = new Dictionary<string, object>();
                transfer["id"] = "n/1";
                Dictionary<string, object> response = new Dictionary<string, object>();
                response["transfer"] = transfer;
                return response;
            };

            _engine.BeginCustomerFileSelection("req-1", limit);
            Assert.IsTrue(WaitFor(delegate { return _host.Boxes.Count + _host.ErrorsSnapshot().Count > 0; }, 10000));

            if (sent)
            {
                Dictionary<string, object> announcement = _api.BodiesOf("POST /api/customer/file-transfers")[0];
                CollectionAssert.AreEqual(new[] { "filename", "mimeType", "sizeBytes", "sha256", "requestId" }, announcement.Keys);
                Assert.AreEqual("영수증.txt", announcement["filename"]);
                Assert.AreEqual("application/octet-stream", announcement["mimeType"]);
                Assert.AreEqual((long)size, announcement["sizeBytes"]);
                Assert.AreEqual(Sha256(File.ReadAllBytes(path)), announcement["sha256"]);
                Assert.AreEqual("req-1", announcement["requestId"]);
                Assert.AreEqual(1, _api.Count("PUT /api/customer/file-transfers/n%2F1/content " + new string('a', size)));
                CollectionAssert.AreEqual(new[] { "KAVELO 원격 파일 전송|상담원에게 파일을 전송했습니다.\r\n\r\n영수증.txt|OK|Information|Button1" }, _host.Boxes);
            }
            else
            {
                Assert.AreEqual(0, _api.Snapshot().Count);
                CollectionAssert.AreEqual(
                    new[] { "파일 보내기 실패: 파일은 " + FileTransferUtility.FormatBytes(limit) + " 이하만 전송할 수 있습니다." },
                    _host.ErrorsSnapshot());
            }
        }

        [Test]
        public void CancelledChoiceSendsNothing()
        {
            int asked = 0;
            _engine.CustomerFilePicker = delegate { Interlocked.Increment(ref asked); return null; };
            _engine.BeginCustomerFileSelection("req-2", 100);
            Assert.IsTrue(WaitFor(delegate { return asked == 1; }, 10000));
            Thread.Sleep(200);
            Assert.AreEqual(0, _api.Snapshot().Count);
            Assert.IsEmpty(_host.ErrorsSnapshot());
            Assert.IsEmpty(_host.Boxes);
        }

        [Test]
        public void AnnouncementWithoutAnIdIsAFailure()
        {
            Directory.CreateDirectory(_folder);
            string path = Path.Combine(_folder, "a.txt");
            File.WriteAllText(path, "a");
            _engine.CustomerFilePicker = delegate { return path; };
            _engine.BeginCustomerFileSelection("req-3", 100);
            Assert.IsTrue(WaitFor(delegate { return _host.ErrorsSnapshot().Count > 0; }, 10000));
            CollectionAssert.AreEqual(new[] { "파일 보내기 실패: 파일전송 요청번호를 받지 못했습니다." }, _host.ErrorsSnapshot());
            Assert.AreEqual(0, _api.Count("PUT"));
        }

        private static Dictionary<string, object> Transfer(string id, string status, string filename, long size, string sha256)
        {
            return Transfer(id, status, filename, size, sha256, "OPERATOR_TO_CUSTOMER");
        }

        private static Dictionary<string, object> Transfer(string id, string status, string filename, long size, string sha256, string direction)
        {
            Dictionary<string, object> transfer = new Dictionary<string, object>();
            if (id.Length > 0)
            {
                transfer["id"] = id;
            }

            transfer["direction"] = direction;
            transfer["status"] = status;
            transfer["filename"] = filename;
            transfer["sizeBytes"] = size;
            transfer["sha256"] = sha256;
            return transfer;
        }

        private static Dictionary<string, object> Command(object id, string type, string key, object value)
        {
            Dictionary<string, object> payload = new Dictionary<string, object>();
            payload[key] = value;
            Dictionary<string, object> command = new Dictionary<string, object>();
            command["id"] = id;
            command["type"] = type;
            command["payload"] = payload;
            return command;
        }

        private static Dictionary<string, object> Response(string status, object nextSeq, params object[] commands)
        {
            Dictionary<string, object> response = new Dictionary<string, object>();
            if (status != null)
            {
                response["sessionStatus"] = status;
            }

            if (nextSeq != null)
            {
                response["nextSeq"] = nextSeq;
            }

            response["commands"] = commands;
            return response;
        }

        private static string Describe(Dictionary<string, object> result)
        {
            return result["commandId"] + "|" + result["ok"] + "|" + result["message"];
        }

        private static string Sha256(byte[] data)
        {
            using (System.Security.Cryptography.SHA256 sha = System.Security.Cryptography.SHA256.Create())
            {
                return BitConverter.ToString(sha.ComputeHash(data)).Replace("-", string.Empty).ToLowerInvariant();
            }
        }

        private static bool WaitFor(Func<bool> condition, int timeoutMs)
        {
            DateTime end = DateTime.UtcNow.AddMilliseconds(timeoutMs);
            while (DateTime.UtcNow < end)
            {
                if (condition())
                {
                    return true;
                }

                Thread.Sleep(20);
            }

            return condition();
        }
    }
}
