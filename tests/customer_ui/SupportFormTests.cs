namespace KaveloRemote.Tests
{
    using System;
    using System.Collections.Generic;
    using System.Diagnostics;
    using System.Drawing;
    using System.IO;
    using System.Threading;
    using System.Windows.Forms;
    using KaveloRemoteCustomerAgent;
    using NUnit.Framework;

    /// <summary>The support window on a private X display, joined against a scripted local server.</summary>
    [TestFixture, RequiresSTA]
    public class SupportFormTests
    {
        private const string Session = "{\"id\":\"s-1\",\"operatorDisplayName\":\"김상담\",\"storeName\":\"카벨로 본점\","
            + "\"status\":\"WAITING_CONSENT\",\"customerLabel\":\"PC-01 POS\","
            + "\"requestedPermissions\":[\"VIEW_SCREEN\",\"CONTROL_INPUT\",\"CLIPBOARD_TEXT\",\"SEND_FILES\",\"RECEIVE_FILES\"]}";

        private TestHttpServer _server;
        private string _serverUrlFolder;
        private SupportForm _form;
        private string _heartbeatStatus;

        [SetUp]
        public void Prepare()
        {
            _server = new TestHttpServer();
            _heartbeatStatus = "ACTIVE";
            _server.Handle(Answer);
        }

        [TearDown]
        public void Close()
        {
            if (_form != null && !_form.IsDisposed)
            {
                _form.Engine.StopRemoteLoops();
                _form.Dispose();
            }
            _server.Dispose();
        }

        private TestHttpServer.Reply Answer(TestHttpServer.Request request)
        {
            string path = request.PathAndQuery;
            if (path == "/api/customer/join")
            {
                if (request.BodyText.Contains("\"code\":\"000000\""))
                {
                    return TestHttpServer.Reply.Json(404, "{\"error\":{\"code\":\"SESSION_CODE_NOT_FOUND\",\"message\":\"접속번호를 찾을 수 없습니다. 상담원에게 번호를 다시 확인해 주세요.\"}}");
                }
                return TestHttpServer.Reply.Json(200, "{\"token\":\"ctok\",\"session\":" + Session + "}");
            }
            if (path == "/api/customer/consent")
            {
                string status = request.BodyText.Contains("\"approve\":true") ? "ACTIVE" : "REJECTED";
                return TestHttpServer.Reply.Json(200, "{\"session\":" + Session.Replace("WAITING_CONSENT", status) + "}");
            }
            if (path == "/api/customer/remote/heartbeat")
            {
                return TestHttpServer.Reply.Json(200, "{\"sessionStatus\":\"" + _heartbeatStatus + "\"}");
            }
            return TestHttpServer.Reply.Json(200, "{}");
        }

        private SupportForm Open(string initialCode)
        {
            // The window reads server-url.txt beside the executable; the test runner's folder is not ours,
            // so the URL goes in through the built-in fallback's sibling: an explicit file in the base directory.
            File.WriteAllText(Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "server-url.txt"), _server.BaseUrl + "\n");
            _form = new SupportForm(initialCode);
            _form.Show();
            Pump(300);
            return _form;
        }

        private static void Pump(int milliseconds)
        {
            Stopwatch watch = Stopwatch.StartNew();
            while (watch.ElapsedMilliseconds < milliseconds)
            {
                Application.DoEvents();
                Thread.Sleep(10);
            }
        }

        private static void PumpUntil(Func<bool> condition, int milliseconds, string what)
        {
            Stopwatch watch = Stopwatch.StartNew();
            while (!condition() && watch.ElapsedMilliseconds < milliseconds)
            {
                Application.DoEvents();
                Thread.Sleep(10);
            }
            Assert.IsTrue(condition(), what + " (waited " + milliseconds + " ms)");
        }

        private static Control Find(Control root, string text)
        {
            foreach (Control child in root.Controls)
            {
                if (child.Text == text && child.Visible && child is Button)
                {
                    return child;
                }
                Control found = Find(child, text);
                if (found != null)
                {
                    return found;
                }
            }
            return null;
        }

        private static List<string> VisibleTexts(Control root)
        {
            List<string> texts = new List<string>();
            foreach (Control child in root.Controls)
            {
                if (!child.Visible)
                {
                    continue;
                }
                if (child.Text.Length > 0)
                {
                    texts.Add(child.Text);
                }
                texts.AddRange(VisibleTexts(child));
            }
            return texts;
        }

        private void Click(string text)
        {
            Button button = Find(_form, text) as Button;
            Assert.IsNotNull(button, "button " + text);
            Assert.IsTrue(button.Enabled, "button " + text + " enabled");
            button.PerformClick();
        }

        private static void Screenshot(string name)
        {
            string folder = Environment.GetEnvironmentVariable("KV_SCREENSHOT_DIR");
            if (string.IsNullOrEmpty(folder))
            {
                return;
            }
            Directory.CreateDirectory(folder);
            Pump(400);
            using (Process import = Process.Start("import", "-window root \"" + Path.Combine(folder, name + ".png") + "\""))
            {
                import.WaitForExit(15000);
            }
        }

        private void AssertInsideClientArea()
        {
            // Every element of the page on show lies within the window's client area.
            foreach (Control page in _form.Controls[0].Controls)
            {
                if (!page.Visible)
                {
                    continue;
                }
                foreach (Control child in page.Controls)
                {
                    if (!child.Visible || child.Width <= 1)
                    {
                        continue;
                    }
                    Rectangle onForm = _form.RectangleToClient(child.RectangleToScreen(child.ClientRectangle));
                    Assert.IsTrue(_form.ClientRectangle.Contains(onForm), child.Text + " " + onForm + " outside " + _form.ClientRectangle);
                    Label label = child as Label;
                    if (label != null && !label.AutoSize && label.Text.Length > 0)
                    {
                        Size room = new Size(label.ClientSize.Width - label.Padding.Horizontal, int.MaxValue);
                        Size needed = TextRenderer.MeasureText(label.Text, label.Font, room, TextFormatFlags.WordBreak | TextFormatFlags.TextBoxControl);
                        Assert.LessOrEqual(needed.Height, label.ClientSize.Height - label.Padding.Vertical, "text cut off: " + label.Text);
                    }
                }
            }
        }

        private void TypeAndJoin(string code)
        {
            Open(string.Empty);
            foreach (char c in code)
            {
                Click(c.ToString());
            }
            Click("안전하게 원격지원 시작");
        }

        [Test]
        public void CodeEntryKeepsSixDigits()
        {
            Open(string.Empty);
            Assert.AreEqual("code", _form.CurrentPageName);
            Assert.AreEqual(380, _form.ClientSize.Width);
            AssertInsideClientArea();
            Assert.IsFalse(Find(_form, "안전하게 원격지원 시작").Enabled);
            _form.SetAccessCode("1a2-3 4٥5678");
            Assert.AreEqual("123456", _form.AccessCodeText);
            Assert.IsTrue(Find(_form, "안전하게 원격지원 시작").Enabled);
            Click("9");
            Assert.AreEqual("123456", _form.AccessCodeText, "a seventh digit is ignored");
            Click("←");
            Assert.AreEqual("12345", _form.AccessCodeText);
            Assert.IsFalse(Find(_form, "안전하게 원격지원 시작").Enabled);
            Click("지우기");
            Assert.AreEqual(string.Empty, _form.AccessCodeText);
            _form.RemoveAccessDigit();
            Assert.AreEqual(string.Empty, _form.AccessCodeText);
            Click("7");
            CollectionAssert.IsSubsetOf(new[] { "7" }, VisibleTexts(_form));
            Screenshot("1-code-page");
        }

        [Test]
        public void WrongCodeShowsTheServersMessage()
        {
            TypeAndJoin("000000");
            PumpUntil(delegate { return _form.JoinErrorText.Length > 0; }, 10000, "join error shown");
            Assert.AreEqual("접속번호를 찾을 수 없습니다. 상담원에게 번호를 다시 확인해 주세요.", _form.JoinErrorText);
            Assert.AreEqual("code", _form.CurrentPageName);
            Assert.IsNotNull(Find(_form, "원격지원 시작"), "the connect button's label after the first attempt");
            AssertInsideClientArea();
            Screenshot("1b-code-page-error");
        }

        [Test]
        public void UnreachableServerShowsTheNetworkMessage()
        {
            _server.Dispose();
            TypeAndJoin("123456");
            PumpUntil(delegate { return _form.JoinErrorText.Length > 0; }, 25000, "join error shown");
            Assert.AreEqual("원격지원 서버에 연결하지 못했습니다. 서버 주소와 네트워크를 확인해 주세요.", _form.JoinErrorText);
            AssertInsideClientArea();
            Screenshot("1c-code-page-network-error");
        }

        [Test]
        public void ApprovedSessionRunsPausesAndCloses()
        {
            Open("246810");
            PumpUntil(delegate { return _form.CurrentPageName == "consent"; }, 10000, "an initial code joins without a click");
            Assert.AreEqual(398, _form.ClientSize.Height > 398 ? 398 : _form.ClientSize.Height);
            AssertInsideClientArea();
            List<string> texts = VisibleTexts(_form);
            CollectionAssert.Contains(texts, "상담원  김상담\r\n고객/가맹점  카벨로 본점\r\n장비  PC-01 POS");
            CollectionAssert.Contains(texts, "• 화면 보기\r\n• 마우스·키보드 제어\r\n• 텍스트 입력\r\n• 상담원이 파일 보내기 (파일별 승인)\r\n• 고객 파일 받기 (파일별 승인)");
            StringAssert.Contains("\"customerLabel\":\"" + Environment.MachineName + " POS\"", _server.Requests[0].BodyText);
            Screenshot("2-consent-page");

            Click("원격지원 시작");
            PumpUntil(delegate { return _form.CurrentPageName == "active"; }, 10000, "active page");
            Assert.IsTrue(_form.TopMost);
            Rectangle area = Screen.PrimaryScreen.WorkingArea;
            Assert.AreEqual(area.Right - _form.Width - 18, _form.Left);
            Assert.AreEqual(area.Top + 18, _form.Top);
            PumpUntil(delegate { return _form.ActivePageStatusText == "KAVELO 원격 연결 중"; }, 10000, "open status");
            AssertInsideClientArea();
            CollectionAssert.Contains(VisibleTexts(_form), "상담원  김상담\r\n허용된 기능  화면 보기, 마우스·키보드 제어, 텍스트 입력, 상담원이 파일 보내기 (파일별 승인), 고객 파일 받기 (파일별 승인)");
            Screenshot("3-active-page");

            _heartbeatStatus = "PAUSED";
            PumpUntil(delegate { return _form.ActivePageStatusText == "원격 제어가 일시중지되었습니다"; }, 10000, "paused status");
            Assert.IsNotNull(Find(_form, "원격 제어 재개"));
            Screenshot("3b-active-page-paused");

            _heartbeatStatus = "COMPLETED";
            PumpUntil(delegate { return _form.CurrentPageName == "finished"; }, 10000, "finished page");
            CollectionAssert.Contains(VisibleTexts(_form), "원격지원 연결이 종료되었습니다");
            CollectionAssert.Contains(VisibleTexts(_form), "상담원 또는 서버에서 원격지원 세션을 종료했습니다.\r\n고객 화면과 입력 채널을 닫았습니다.");
            Assert.IsFalse(_form.TopMost);
            AssertInsideClientArea();
            Screenshot("4-finished-page");
            PumpUntil(delegate { return _form.IsDisposed || !_form.Visible; }, 5000, "the window closes itself");
        }

        [Test]
        public void RefusalStaysOnTheFinishedPage()
        {
            Open("135790");
            PumpUntil(delegate { return _form.CurrentPageName == "consent"; }, 10000, "consent page");
            Click("취소");
            PumpUntil(delegate { return _form.CurrentPageName == "finished"; }, 10000, "finished page");
            StringAssert.Contains("\"approve\":false,\"reason\":\"고객이 Windows 에이전트에서 원격지원을 거절함\"", _server.Last.BodyText);
            CollectionAssert.Contains(VisibleTexts(_form), "원격지원 요청을 거절했습니다");
            CollectionAssert.Contains(VisibleTexts(_form), "상담원은 고객 PC에 연결할 수 없습니다. 새 지원이 필요하면 고객센터 1588-0000로 문의해 주세요.");
            Assert.AreEqual("REJECTED", _form.Engine.SessionStatus);
            Assert.IsFalse(_form.AutoClosePending);
            Screenshot("4b-finished-refused");
            Click("새 접속");
            Assert.AreEqual("code", _form.CurrentPageName);
            Assert.AreEqual(string.Empty, _form.AccessCodeText);
            Assert.IsNull(_form.Engine.CustomerToken);
        }

        [Test]
        public void NewConnectionCancelsThePendingClose()
        {
            Open("112233");
            PumpUntil(delegate { return _form.CurrentPageName == "consent"; }, 10000, "consent page");
            Click("원격지원 시작");
            PumpUntil(delegate { return _form.CurrentPageName == "active"; }, 10000, "active page");
            _form.Engine.HandleServerClosed("끝");
            PumpUntil(delegate { return _form.CurrentPageName == "finished"; }, 5000, "finished page");
            Assert.IsTrue(_form.AutoClosePending);
            Click("새 접속");
            Pump(1300);
            Assert.IsFalse(_form.IsDisposed);
            Assert.IsTrue(_form.Visible);
            Assert.AreEqual("code", _form.CurrentPageName);
        }

        private static IntPtr SendCopyData(Control window, string code)
        {
            IntPtr block = SingleInstanceCoordinator.AllocCopyData(code);
            try
            {
                object[] args = { Message.Create(window.Handle, SingleInstanceCoordinator.CopyDataMessage, IntPtr.Zero, block) };
                typeof(Control).GetMethod("WndProc", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                    .Invoke(window, args);
                return ((Message)args[0]).Result;
            }
            finally
            {
                SingleInstanceCoordinator.FreeCopyData(block);
            }
        }

        [Test]
        public void CodeFromAnotherStartReplacesTheTypedDigitsAndJoins()
        {
            Open(string.Empty);
            Click("1");
            Click("2");
            Assert.AreEqual(new IntPtr(1), SendCopyData(_form, "246810"));
            PumpUntil(delegate { return _form.CurrentPageName == "consent"; }, 10000, "joined with the handed-over code");
            StringAssert.Contains("\"code\":\"246810\"", _server.Requests[0].BodyText);
        }

        [Test]
        public void CodeFromAnotherStartIsDroppedOffTheCodePage()
        {
            Open("135790");
            PumpUntil(delegate { return _form.CurrentPageName == "consent"; }, 10000, "consent page");
            Assert.AreEqual(new IntPtr(1), SendCopyData(_form, "246810"));
            Assert.AreEqual(new IntPtr(1), SendCopyData(_form, "not a code"));
            Pump(500);
            Assert.AreEqual("consent", _form.CurrentPageName);
            Assert.AreEqual(1, _server.Requests.Count, "no second join");
        }

        [Test]
        public void StartupWindowKeepsAHandedOverCode()
        {
            SingleInstanceCoordinator.ConsumePendingCode(string.Empty);
            using (StartupStatusForm startup = new StartupStatusForm())
            {
                startup.Show();
                Pump(100);
                Assert.AreEqual(new IntPtr(1), SendCopyData(startup, "112233"));
                Assert.AreEqual(new IntPtr(1), SendCopyData(startup, "12"));
            }
            Assert.AreEqual("112233", SingleInstanceCoordinator.ConsumePendingCode("999999"));
        }

        [Test]
        public void WindowWithoutATokenClosesAtOnce()
        {
            Open(string.Empty);
            _form.Close();
            Pump(200);
            Assert.IsTrue(_form.IsDisposed || !_form.Visible);
            Assert.AreEqual(0, _server.Requests.Count);
        }

        [Test]
        public void ClosingDuringConsentAsksThenEndsTheSession()
        {
            Open("135790");
            PumpUntil(delegate { return _form.CurrentPageName == "consent"; }, 10000, "consent page");
            string question = null;
            System.Windows.Forms.Timer answer = new System.Windows.Forms.Timer();
            answer.Interval = 200;
            answer.Tick += delegate
            {
                foreach (Form open in Application.OpenForms)
                {
                    if (open != _form && open.Modal)
                    {
                        question = VisibleTexts(open).Find(delegate(string t) { return t.Contains("창을 닫으면"); }) ?? open.Text;
                        answer.Stop();
                        open.DialogResult = DialogResult.Yes;
                        return;
                    }
                }
            };
            answer.Start();
            _form.Close();
            PumpUntil(delegate { return _form.IsDisposed || !_form.Visible; }, 10000, "the window closes after the end");
            answer.Dispose();
            Assert.IsNotNull(question, "the closing question was asked");
            List<string> paths = _server.Requests.ConvertAll(delegate(TestHttpServer.Request r) { return r.PathAndQuery; });
            CollectionAssert.IsSubsetOf(new[] { "/api/customer/remote/disconnect", "/api/customer/end" }, paths);
            StringAssert.Contains("고객이 원격지원 프로그램 창을 닫음", _server.Last.BodyText);
        }

        [Test]
        public void StartupWindow()
        {
            using (StartupStatusForm startup = new StartupStatusForm())
            {
                startup.Show();
                startup.SetStatus("최신 버전으로 업데이트하고 있습니다.\r\n잠시만 기다려 주세요.");
                Assert.AreEqual("KAVELO 원격 시작 중", startup.Text);
                Assert.AreEqual(new Size(342, 148), startup.ClientSize);
                Assert.IsTrue(startup.TopMost);
                Screenshot("5-startup-window");
                startup.SetStatus(null);
                Assert.AreEqual(string.Empty, startup.StatusText);
            }
        }
    }
}
