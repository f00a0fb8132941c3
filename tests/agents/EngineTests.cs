namespace KaveloRemote.Tests
{
    using System;
    using System.Collections.Generic;
    using System.Drawing;
    using System.Threading;
    using System.Threading.Tasks;
    using System.Windows.Forms;
    using KaveloRemote.AgentCore;
    using KaveloRemoteCustomerAgent;
    using NUnit.Framework;

    /// <summary>An ApiClient whose transport is a function of the test.</summary>
    public sealed class FakeApi : ApiClient
    {
        public readonly List<string> Calls = new List<string>();
        public readonly List<Dictionary<string, object>> Bodies = new List<Dictionary<string, object>>();
        public Func<string, Dictionary<string, object>, Dictionary<string, object>> Respond;

        public FakeApi()
            : base("http://127.0.0.1:9")
        {
        }

        public override void UploadFrame(string path, byte[] jpeg, string bearerToken, int left, int top, int width, int height, DateTime capturedAtUtc)
        {
        }

        public override Dictionary<string, object> SendJson(string method, string path, Dictionary<string, object> body, string bearerToken)
        {
            // The command and file-transfer loops of the engine see an idle server: a short long poll, no work.
            if (path.StartsWith("/api/customer/remote/commands", StringComparison.Ordinal)
                || path.StartsWith("/api/customer/file-transfers", StringComparison.Ordinal))
            {
                Thread.Sleep(50);
                return new Dictionary<string, object>();
            }
            lock (Calls)
            {
                Calls.Add(method + " " + path + " " + bearerToken);
                Bodies.Add(body);
            }
            return Respond == null ? new Dictionary<string, object>() : Respond(path, body);
        }

        public int Count(string path)
        {
            lock (Calls)
            {
                return Calls.FindAll(delegate(string c) { return c.Contains(" " + path + " "); }).Count;
            }
        }

        public Dictionary<string, object> LastBody(string path)
        {
            lock (Calls)
            {
                for (int i = Calls.Count - 1; i >= 0; i--)
                {
                    if (Calls[i].Contains(" " + path + " "))
                    {
                        return Bodies[i];
                    }
                }
                return null;
            }
        }
    }

    /// <summary>A host that runs everything at once and records what the engine asked of it.</summary>
    public sealed class FakeHost : ISessionHost
    {
        public readonly List<string> Events = new List<string>();
        public DialogResult Answer = DialogResult.Yes;
        public bool PauseEnabled = true;
        public bool EndEnabled = true;
        public int ServerClosedCount;
        public string ServerClosedMessage;
        public string LastError;
        public string LastMessageBox;

        private void Record(string what)
        {
            lock (Events)
            {
                Events.Add(what);
            }
        }

        public void SafeUi(Action action)
        {
            lock (this)
            {
                action();
            }
        }

        public T InvokeOnUi<T>(Func<T> call)
        {
            lock (this)
            {
                return call();
            }
        }

        public IWin32Window DialogOwner
        {
            get { return null; }
        }

        public DialogResult ShowMessageBox(string text, string caption, MessageBoxButtons buttons, MessageBoxIcon icon, MessageBoxDefaultButton defaultButton)
        {
            LastMessageBox = caption + "|" + text;
            Record("box " + caption);
            return Answer;
        }

        public void RenderActive()
        {
            Record("render");
        }

        public void UpdateTechnicalStatus(Rectangle screen, string channel)
        {
            Record("technical " + screen.Width);
        }

        public void ShowActiveError(string message)
        {
            LastError = message;
            Record("error " + message);
        }

        public void EnablePauseButton(bool enabled)
        {
            PauseEnabled = enabled;
        }

        public void EnableEndButton(bool enabled)
        {
            EndEnabled = enabled;
        }

        public void OnRemoteLoopsStarting()
        {
            Record("starting");
        }

        public void OnServerClosed(string message)
        {
            Interlocked.Increment(ref ServerClosedCount);
            ServerClosedMessage = message;
            Record("closed " + message);
        }

        public void OnUserEnded(bool closeAfter)
        {
            Record("ended " + closeAfter);
        }

        public bool Has(string prefix)
        {
            lock (Events)
            {
                return Events.Exists(delegate(string e) { return e.StartsWith(prefix, StringComparison.Ordinal); });
            }
        }
    }

    [TestFixture]
    public class RetryAndProfileTests
    {
        [TestCase(0, 1000, 10000, 1000)]
        [TestCase(-3, 1000, 10000, 1000)]
        [TestCase(1, 1000, 10000, 1000)]
        [TestCase(2, 1000, 10000, 2000)]
        [TestCase(4, 1000, 10000, 8000)]
        [TestCase(5, 1000, 10000, 10000)]
        [TestCase(3, 1200, 7000, 4800)]
        [TestCase(4, 1200, 7000, 7000)]
        [TestCase(6, 10, 100000, 320)]
        [TestCase(7, 10, 100000, 320)]
        [TestCase(int.MaxValue, 400, 4000, 4000)]
        public void RetryDelay(int failures, int minimum, int maximum, int expected)
        {
            Assert.AreEqual(expected, SessionEngine.RetryDelay(failures, minimum, maximum));
        }

        [TestCase(0, "SHARP", 3840, 2160, 92)]
        [TestCase(1, "SHARP", 3840, 2160, 88)]
        [TestCase(2, "SHARP", 3200, 1800, 84)]
        [TestCase(3, "SHARP", 2560, 1440, 78)]
        [TestCase(0, "BALANCED", 3840, 2160, 88)]
        [TestCase(3, "BALANCED", 1920, 1080, 72)]
        [TestCase(0, "AUTO", 3840, 2160, 88)]
        [TestCase(1, "auto", 3200, 1800, 84)]
        [TestCase(0, "FAST", 2560, 1440, 78)]
        [TestCase(2, "FAST", 1600, 1000, 68)]
        [TestCase(3, "fast", 1366, 768, 62)]
        [TestCase(9, "FAST", 1366, 768, 62)]
        [TestCase(2, "TURBO", 3200, 1800, 84)]
        [TestCase(0, null, 3840, 2160, 92)]
        public void CaptureProfileTable(int profile, string preference, int width, int height, long quality)
        {
            int w, h;
            long q;
            SessionEngine.CaptureProfile(profile, preference, out w, out h, out q);
            Assert.AreEqual(new[] { width, height, (int)quality }, new[] { w, h, (int)q });
        }

        [TestCase("SHARP", new[] { 280, 330, 400, 490, 490 })]
        [TestCase("BALANCED", new[] { 185, 230, 290, 370, 370 })]
        [TestCase("AUTO", new[] { 185, 230, 290, 370, 370 })]
        [TestCase("FAST", new[] { 130, 165, 215, 285, 285 })]
        [TestCase("OTHER", new[] { 280, 330, 400, 490, 490 })]
        public void CaptureIntervalForProfileFollowsThePreference(string mode, int[] intervals)
        {
            SessionEngine engine = new SessionEngine(new FakeHost(), CustomerSession.CreateFlavor());
            engine.SetStreamPreference(mode);
            for (int profile = 0; profile < intervals.Length; profile++)
            {
                Assert.AreEqual(intervals[profile], engine.CaptureIntervalForProfile(profile), "profile " + profile);
            }
        }

        [TestCase("fast", true, "FAST", 2, 215)]
        [TestCase("BALANCED", true, "BALANCED", 1, 230)]
        [TestCase("AUTO", true, "AUTO", 0, 185)]
        [TestCase("Sharp", true, "SHARP", 0, 280)]
        [TestCase("ULTRA", false, "SHARP", 0, 280)]
        public void StreamPreferenceResetsProfile(string mode, bool accepted, string preference, int profile, int interval)
        {
            SessionEngine engine = new SessionEngine(new FakeHost(), CustomerSession.CreateFlavor());
            Assert.AreEqual(accepted, engine.SetStreamPreference(mode));
            Assert.AreEqual(preference, engine.StreamPreference);
            Assert.AreEqual(profile, engine.CurrentCaptureProfile);
            Assert.AreEqual(interval, engine.CaptureIntervalForProfile(engine.CurrentCaptureProfile));
        }

        [TestCase(401, "", true)]
        [TestCase(410, "", true)]
        [TestCase(401, "SOMETHING", true)]
        [TestCase(403, "SESSION_ENDED", true)]
        [TestCase(409, "SESSION_NOT_ACTIVE", true)]
        [TestCase(400, "CUSTOMER_TOKEN_INVALID", true)]
        [TestCase(400, "CUSTOMER_TOKEN_REQUIRED", true)]
        [TestCase(403, "FORBIDDEN", false)]
        [TestCase(409, "CONTROL_PAUSED", false)]
        [TestCase(500, "", false)]
        [TestCase(0, "NETWORK_ERROR", false)]
        public void TerminalErrors(int status, string code, bool terminal)
        {
            Assert.AreEqual(terminal, SessionEngine.IsTerminalApiError(new ApiException(status, code, "m")));
        }

        [Test]
        public void OrdinaryExceptionsAreNeverTerminal()
        {
            Assert.IsFalse(SessionEngine.IsTerminalApiError(new InvalidOperationException("x")));
        }
    }

    [TestFixture]
    public class SessionLifecycleTests
    {
        private FakeHost _host;
        private FakeApi _api;
        private SessionEngine _engine;

        [SetUp]
        public void Prepare()
        {
            _host = new FakeHost();
            _api = new FakeApi();
            SessionFlavor flavor = CustomerSession.CreateFlavor();
            flavor.HeartbeatGapMs = 30;
            _engine = new SessionEngine(_host, flavor);
            _engine.VirtualScreenReader = delegate { return new Rectangle(-1920, 0, 3840, 1080); };
            _engine.Api = _api;
            _engine.CustomerToken = "tok";
            _engine.Session = SessionModel.FromDictionary(JsonValue.AsDictionary(JsonValue.Parse(
                "{\"id\":\"s1\",\"status\":\"ACTIVE\",\"requestedPermissions\":[\"CONTROL_INPUT\"]}")));
            _engine.SessionStatus = "ACTIVE";
        }

        [TearDown]
        public void Stop()
        {
            _engine.StopRemoteLoops();
        }

        private static Dictionary<string, object> Status(string status)
        {
            Dictionary<string, object> response = new Dictionary<string, object>();
            if (status != null)
            {
                response["sessionStatus"] = status;
            }
            return response;
        }

        private static void WaitFor(Func<bool> condition, int milliseconds)
        {
            DateTime until = DateTime.UtcNow.AddMilliseconds(milliseconds);
            while (!condition() && DateTime.UtcNow < until)
            {
                Thread.Sleep(10);
            }
            Assert.IsTrue(condition(), "condition not met within " + milliseconds + " ms");
        }

        [Test]
        public void HeartbeatReportsTheCustomerAgent()
        {
            _api.Respond = delegate { return Status("ACTIVE"); };
            _engine.LastEngineError = "old failure";
            _engine.StartRemoteLoops();
            WaitFor(delegate { return _api.Count("/api/customer/remote/heartbeat") >= 2; }, 3000);
            Dictionary<string, object> first = _api.Bodies[0];
            CollectionAssert.AreEqual(new[] { "agentVersion", "platform", "machineName", "screen", "capabilities", "captureIntervalMs", "lastError" },
                new List<string>(first.Keys));
            Assert.AreEqual("0.5.10.17", first["agentVersion"]);
            StringAssert.IsMatch(" · (64|32)-bit$", (string)first["platform"]);
            CollectionAssert.AreEqual(new[] { "SCREEN_JPEG", "SCREEN_JPEG_HD", "MOUSE_INPUT", "KEYBOARD_INPUT", "UNICODE_TEXT",
                "CUSTOMER_PAUSE", "AUTO_RECONNECT", "ADAPTIVE_QUALITY", "BIDIRECTIONAL_FILE_TRANSFER", "SHARP_TEXT_CAPTURE" },
                (IEnumerable<string>)first["capabilities"]);
            Assert.AreEqual(280, first["captureIntervalMs"]);
            Dictionary<string, object> screen = (Dictionary<string, object>)first["screen"];
            Assert.AreEqual(-1920, screen["left"]);
            Assert.AreEqual(3840, screen["width"]);
            Assert.AreEqual("POST /api/customer/remote/heartbeat tok", _api.Calls[0]);
            Assert.AreEqual(string.Empty, _api.LastBody("/api/customer/remote/heartbeat")["lastError"], "a success clears the error");
            Assert.IsTrue(_host.Has("render"));
            Assert.IsTrue(_host.Has("starting"));
        }

        [Test]
        public void HeartbeatWithoutStatusKeepsTheStatus()
        {
            _api.Respond = delegate { return Status(null); };
            _engine.SessionStatus = "PAUSED";
            _engine.StartRemoteLoops();
            WaitFor(delegate { return _api.Count("/api/customer/remote/heartbeat") >= 2; }, 3000);
            Assert.AreEqual("PAUSED", _engine.SessionStatus);
        }

        [TestCase("COMPLETED")]
        [TestCase("EXPIRED")]
        public void ClosedStatusEndsTheSessionOnce(string status)
        {
            _api.Respond = delegate { return Status(status); };
            _engine.StartRemoteLoops();
            WaitFor(delegate { return _host.ServerClosedCount > 0; }, 3000);
            Thread.Sleep(200);
            Assert.AreEqual(1, _host.ServerClosedCount);
            Assert.AreEqual("상담원 또는 서버에서 원격지원 세션을 종료했습니다.", _host.ServerClosedMessage);
            Assert.AreEqual(status, _engine.SessionStatus);
            Assert.AreEqual(status, _engine.Session.Status);
            Assert.IsFalse(_engine.LoopsRunning);
            Assert.AreEqual(1, _api.Count("/api/customer/remote/heartbeat"), "no heartbeat after the end");
        }

        [TestCase(401, "WHATEVER", true)]
        [TestCase(410, "", true)]
        [TestCase(403, "CUSTOMER_TOKEN_INVALID", true)]
        [TestCase(403, "FORBIDDEN", false)]
        [TestCase(0, "NETWORK_ERROR", false)]
        public void HeartbeatFailures(int status, string code, bool ends)
        {
            _api.Respond = delegate { throw new ApiException(status, code, "서버 메시지"); };
            _engine.StartRemoteLoops();
            if (ends)
            {
                WaitFor(delegate { return _host.ServerClosedCount == 1; }, 3000);
                Assert.AreEqual("서버 메시지", _host.ServerClosedMessage);
                Assert.IsFalse(_engine.LoopsRunning);
                return;
            }
            WaitFor(delegate { return _host.LastError != null; }, 3000);
            Assert.AreEqual("네트워크가 잠시 불안정합니다. 자동으로 다시 연결합니다. 서버 메시지", _host.LastError);
            Assert.AreEqual("서버 메시지", _engine.LastEngineError);
            Thread.Sleep(600);
            Assert.AreEqual(1, _api.Count("/api/customer/remote/heartbeat"), "backs off 1000 ms after the first failure");
            WaitFor(delegate { return _api.Count("/api/customer/remote/heartbeat") == 2; }, 1500);
            Assert.AreEqual("서버 메시지", _api.LastBody("/api/customer/remote/heartbeat")["lastError"]);
            Assert.AreEqual(0, _host.ServerClosedCount);
            Assert.IsTrue(_engine.LoopsRunning);
        }

        [Test]
        public void OtherFailuresUseTheDelayText()
        {
            _api.Respond = delegate { throw new InvalidOperationException("깨짐"); };
            _engine.StartRemoteLoops();
            WaitFor(delegate { return _host.LastError != null; }, 3000);
            Assert.AreEqual("연결 확인 지연 · 자동 재연결 중: 깨짐", _host.LastError);
        }

        [Test]
        public void ConcurrentTerminalErrorsGiveOneFinishedPage()
        {
            _engine.StartRemoteLoops();
            Barrier barrier = new Barrier(8);
            Task[] tasks = new Task[8];
            for (int i = 0; i < tasks.Length; i++)
            {
                tasks[i] = Task.Factory.StartNew(delegate
                {
                    barrier.SignalAndWait();
                    _engine.HandleServerClosed("종료");
                }, TaskCreationOptions.LongRunning);
            }
            Task.WaitAll(tasks, 5000);
            Assert.AreEqual(1, _host.ServerClosedCount);
        }

        [Test]
        public void NewSessionMayCloseAgain()
        {
            _engine.HandleServerClosed("첫 세션");
            _engine.StartRemoteLoops();
            _engine.HandleServerClosed("둘째 세션");
            Assert.AreEqual(2, _host.ServerClosedCount);
        }

        [Test]
        public void StartResetsStreamState()
        {
            _engine.SetStreamPreference("FAST");
            _api.Respond = delegate { return Status("ACTIVE"); };
            _engine.StartRemoteLoops();
            Assert.AreEqual("SHARP", _engine.StreamPreference);
            Assert.AreEqual(0, _engine.CurrentCaptureProfile);
        }

        [TestCase("ACTIVE", true, "PAUSED")]
        [TestCase("PAUSED", false, "ACTIVE")]
        [TestCase("WAITING", false, "ACTIVE")]
        public void PauseTogglesByStatus(string before, bool pause, string after)
        {
            _engine.SessionStatus = before;
            _api.Respond = delegate(string path, Dictionary<string, object> body)
            {
                Dictionary<string, object> session = new Dictionary<string, object>();
                session["status"] = (bool)body["pause"] ? "PAUSED" : "ACTIVE";
                Dictionary<string, object> response = new Dictionary<string, object>();
                response["session"] = session;
                return response;
            };
            _engine.PauseClicked().Wait(5000);
            Assert.AreEqual(pause, _api.LastBody("/api/customer/pause")["pause"]);
            Assert.AreEqual(after, _engine.SessionStatus);
            Assert.IsTrue(_host.PauseEnabled);
            Assert.IsTrue(_host.Has("render"));
        }

        [Test]
        public void FailedPauseShowsBoxAndKeepsStatus()
        {
            _api.Respond = delegate { throw new ApiException(500, "", "일시중지 실패"); };
            _engine.PauseClicked().Wait(5000);
            Assert.AreEqual("제어 상태 변경 실패|일시중지 실패", _host.LastMessageBox);
            Assert.AreEqual("ACTIVE", _engine.SessionStatus);
            Assert.IsTrue(_host.PauseEnabled);
        }

        [Test]
        public void EndSendsDisconnectThenEndEvenWhenTheFirstFails()
        {
            _api.Respond = delegate(string path, Dictionary<string, object> body)
            {
                if (path == "/api/customer/remote/disconnect")
                {
                    throw new ApiException(410, "SESSION_ENDED", "이미 종료");
                }
                return new Dictionary<string, object>();
            };
            _engine.StartRemoteLoops();
            _engine.EndClicked().Wait(5000);
            List<string> ends = _api.Calls.FindAll(delegate(string c) { return c.Contains("/disconnect") || c.Contains("/end "); });
            CollectionAssert.AreEqual(new[] { "POST /api/customer/remote/disconnect tok", "POST /api/customer/end tok" }, ends);
            Assert.AreEqual("고객이 Windows 에이전트에서 원격지원을 종료함", _api.LastBody("/api/customer/end")["reason"]);
            Assert.AreEqual("원격지원 종료|원격지원을 종료하시겠습니까?\r\n종료 후에는 같은 번호로 다시 연결할 수 없습니다.", _host.LastMessageBox);
            Assert.IsTrue(_host.Has("ended False"));
            Assert.IsFalse(_engine.LoopsRunning);
            Assert.IsFalse(_engine.SessionEnding);
            Assert.IsTrue(_host.PauseEnabled && _host.EndEnabled);
        }

        [Test]
        public void EndNotConfirmedDoesNothing()
        {
            _host.Answer = DialogResult.No;
            _engine.EndClicked().Wait(5000);
            Assert.AreEqual(0, _api.Calls.Count);
            Assert.IsFalse(_host.Has("ended"));
        }

        [Test]
        public void SecondEndWhileTheFirstRunsDoesNothing()
        {
            ManualResetEvent release = new ManualResetEvent(false);
            _api.Respond = delegate
            {
                release.WaitOne(5000);
                return new Dictionary<string, object>();
            };
            Task first = _engine.EndSessionAsync("이유", true);
            Task second = _engine.EndSessionAsync("이유", true);
            Assert.IsTrue(second.Wait(1000), "the second end returns at once");
            Assert.IsFalse(_host.PauseEnabled || _host.EndEnabled, "buttons stay disabled while ending");
            release.Set();
            Assert.IsTrue(first.Wait(5000));
            Assert.AreEqual(1, _api.Count("/api/customer/end"));
            Assert.IsTrue(_host.Has("ended True"));
        }

        [Test]
        public void LateHeartbeatOfAStoppedSessionIsDropped()
        {
            ManualResetEvent inRequest = new ManualResetEvent(false);
            ManualResetEvent release = new ManualResetEvent(false);
            _api.Respond = delegate
            {
                inRequest.Set();
                release.WaitOne(5000);
                return Status("COMPLETED");
            };
            _engine.StartRemoteLoops();
            Assert.IsTrue(inRequest.WaitOne(3000));
            _engine.EndSessionAsync("이유", false).Wait(100);
            release.Set();
            Thread.Sleep(300);
            Assert.AreEqual(0, _host.ServerClosedCount, "the user's end is not overwritten by a late close");
        }
    }
}
