namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.Drawing;
    using System.Threading;
    using System.Threading.Tasks;
    using System.Windows.Forms;

    /// <summary>The session engine that both agent windows host: loops, status, pause and end.
    /// The capture, command and file-transfer loops live in further parts of this class and join
    /// through the Add...Loop hooks, so StartRemoteLoops never has to change for them.</summary>
    public sealed partial class SessionEngine
    {
        public const string ClosedByServerMessage = "상담원 또는 서버에서 원격지원 세션을 종료했습니다.";

        private readonly ISessionHost _host;
        private readonly SessionFlavor _flavor;

        internal ApiClient _api;
        internal string _customerToken;
        internal volatile SessionModel _session;
        internal volatile string _sessionStatus = string.Empty;
        internal volatile string _lastEngineError = string.Empty;
        internal volatile bool _sessionEnding;
        private int _closedHandled;
        private CancellationTokenSource _loopCancellation;

        internal volatile int _captureProfile;
        internal volatile int _captureSuccessStreak;
        internal volatile string _streamPreference = "SHARP";
        internal ulong _lastFrameFingerprint;
        internal DateTime _lastFrameSentAtUtc = DateTime.MinValue;

        /// <summary>The virtual screen (all monitors); replaceable where there is no display.</summary>
        public Func<Rectangle> VirtualScreenReader = delegate { return SystemInformation.VirtualScreen; };

        public SessionEngine(ISessionHost host, SessionFlavor flavor)
        {
            _host = host;
            _flavor = flavor;
        }

        public ISessionHost Host
        {
            get { return _host; }
        }

        public SessionFlavor Flavor
        {
            get { return _flavor; }
        }

        public ApiClient Api
        {
            get { return _api; }
            set { _api = value; }
        }

        public string CustomerToken
        {
            get { return _customerToken; }
            set { _customerToken = value; }
        }

        public SessionModel Session
        {
            get { return _session; }
            set { _session = value; }
        }

        public string SessionStatus
        {
            get { return _sessionStatus; }
            set { _sessionStatus = value ?? string.Empty; }
        }

        public string LastEngineError
        {
            get { return _lastEngineError; }
            set { _lastEngineError = value ?? string.Empty; }
        }

        public bool SessionEnding
        {
            get { return _sessionEnding; }
        }

        public bool LoopsRunning
        {
            get { return Volatile.Read(ref _loopCancellation) != null; }
        }

        public string StreamPreference
        {
            get { return _streamPreference; }
        }

        public int CurrentCaptureProfile
        {
            get { return _captureProfile; }
        }

        partial void AddCaptureLoop(List<SessionLoop> loops);

        partial void AddCommandLoop(List<SessionLoop> loops);

        partial void AddFileTransferLoop(List<SessionLoop> loops);

        /// <summary>Stops what still runs and starts the loops of a new session.</summary>
        public void StartRemoteLoops()
        {
            StopRemoteLoops();
            Interlocked.Exchange(ref _closedHandled, 0);
            _sessionEnding = false;
            _captureProfile = 0;
            _captureSuccessStreak = 0;
            _streamPreference = "SHARP";
            _lastFrameFingerprint = 0;
            _lastFrameSentAtUtc = DateTime.MinValue;
            _host.OnRemoteLoopsStarting();

            CancellationTokenSource source = new CancellationTokenSource();
            Volatile.Write(ref _loopCancellation, source);
            List<SessionLoop> loops = new List<SessionLoop>();
            loops.Add(HeartbeatLoop);
            AddCaptureLoop(loops);
            AddCommandLoop(loops);
            AddFileTransferLoop(loops);
            CancellationToken token = source.Token;
            foreach (SessionLoop loop in loops)
            {
                SessionLoop run = loop;
                Task.Factory.StartNew(delegate { RunLoop(run, token); }, CancellationToken.None,
                    TaskCreationOptions.LongRunning, TaskScheduler.Default);
            }
        }

        /// <summary>Signals the loops to stop and returns at once.</summary>
        public void StopRemoteLoops()
        {
            CancellationTokenSource source = Interlocked.Exchange(ref _loopCancellation, null);
            if (source == null)
            {
                return;
            }
            try
            {
                // Not disposed: workers may still wait on its wait handle.
                source.Cancel();
            }
            catch (Exception)
            {
            }
        }

        private static void RunLoop(SessionLoop loop, CancellationToken token)
        {
            try
            {
                loop(token);
            }
            catch (OperationCanceledException)
            {
            }
            catch (Exception)
            {
                // A loop reports its own errors; nothing may escape a worker.
            }
        }

        /// <summary>Waits on the token; true when the loop should return.</summary>
        public static bool WaitOrStop(CancellationToken token, int milliseconds)
        {
            if (token.IsCancellationRequested)
            {
                return true;
            }
            return token.WaitHandle.WaitOne(Math.Max(0, milliseconds));
        }

        /// <summary>Back-off of every loop: minimum doubled per failure after the first, at most 32 times, capped.</summary>
        public static int RetryDelay(int failures, int minimum, int maximum)
        {
            if (failures <= 0)
            {
                return minimum;
            }
            int exponent = Math.Min(5, failures - 1);
            long delay = (long)minimum << exponent;
            return (int)Math.Min(delay, (long)maximum);
        }

        public static bool IsClosedStatus(string status)
        {
            return SessionModel.IsClosedStatus(status);
        }

        /// <summary>Errors after which the session's token is of no further use.</summary>
        public static bool IsTerminalApiError(Exception error)
        {
            ApiException api = error as ApiException;
            if (api == null)
            {
                return false;
            }
            if (api.StatusCode == 401 || api.StatusCode == 410)
            {
                return true;
            }
            string code = api.ErrorCode;
            return code == "SESSION_ENDED" || code == "SESSION_NOT_ACTIVE"
                || code == "CUSTOMER_TOKEN_INVALID" || code == "CUSTOMER_TOKEN_REQUIRED";
        }

        public Rectangle ReadVirtualScreen()
        {
            return VirtualScreenReader();
        }

        public static Dictionary<string, object> ScreenDictionary(Rectangle screen)
        {
            Dictionary<string, object> result = new Dictionary<string, object>();
            result["left"] = screen.Left;
            result["top"] = screen.Top;
            result["width"] = screen.Width;
            result["height"] = screen.Height;
            return result;
        }

        public void ApplySessionStatus(string status)
        {
            if (string.IsNullOrEmpty(status))
            {
                return;
            }
            _sessionStatus = status;
            SessionModel session = _session;
            if (session != null)
            {
                session.Status = status;
            }
            if (IsClosedStatus(status))
            {
                HandleServerClosed(ClosedByServerMessage);
                return;
            }
            _host.SafeUi(_host.RenderActive);
        }

        /// <summary>Ends the session because the server closed it; runs once per session.</summary>
        public void HandleServerClosed(string message)
        {
            if (Interlocked.Exchange(ref _closedHandled, 1) != 0)
            {
                return;
            }
            StopRemoteLoops();
            _host.SafeUi(delegate { _host.OnServerClosed(message); });
        }

        public void UpdateTechnicalStatus(Rectangle screen, string channel)
        {
            _host.SafeUi(delegate { _host.UpdateTechnicalStatus(screen, channel); });
        }

        public void ShowActiveError(string message)
        {
            _host.SafeUi(delegate { _host.ShowActiveError(message); });
        }

        /// <summary>The pause button: pauses an "ACTIVE" session, resumes in every other status.</summary>
        public async Task PauseClicked()
        {
            if (_sessionEnding)
            {
                return;
            }
            _host.EnablePauseButton(false);
            try
            {
                ApiClient api = _api;
                string token = _customerToken;
                Dictionary<string, object> body = new Dictionary<string, object>();
                body["pause"] = _sessionStatus == "ACTIVE";
                Dictionary<string, object> response = await Task.Run(delegate
                {
                    return api.SendJson("POST", "/api/customer/pause", body, token);
                });
                ApplySessionStatus(JsonValue.GetString(JsonValue.GetDictionary(response, "session"), "status"));
            }
            catch (Exception ex)
            {
                _host.ShowMessageBox(ex.Message, "제어 상태 변경 실패", MessageBoxButtons.OK,
                    MessageBoxIcon.Warning, MessageBoxDefaultButton.Button1);
            }
            finally
            {
                _host.EnablePauseButton(true);
            }
        }

        /// <summary>The end button: asks first, then ends with the agent's reason.</summary>
        public async Task EndClicked()
        {
            DialogResult answer = _host.ShowMessageBox(_flavor.EndQuestion, "원격지원 종료", MessageBoxButtons.YesNo,
                MessageBoxIcon.Question, MessageBoxDefaultButton.Button1);
            if (answer != DialogResult.Yes)
            {
                return;
            }
            await EndSessionAsync(_flavor.EndButtonReason, false);
        }

        /// <summary>Ends the session at the user's wish: disconnect, then end; failures change nothing locally.</summary>
        public async Task EndSessionAsync(string reason, bool closeAfter)
        {
            if (_sessionEnding)
            {
                return;
            }
            _sessionEnding = true;
            _host.EnablePauseButton(false);
            _host.EnableEndButton(false);
            StopRemoteLoops();
            ApiClient api = _api;
            string token = _customerToken;
            await Task.Run(delegate
            {
                PostQuietly(api, "/api/customer/remote/disconnect", reason, token);
                PostQuietly(api, "/api/customer/end", reason, token);
            });
            try
            {
                _host.OnUserEnded(closeAfter);
            }
            finally
            {
                _sessionEnding = false;
                _host.EnablePauseButton(true);
                _host.EnableEndButton(true);
            }
        }

        private static void PostQuietly(ApiClient api, string path, string reason, string token)
        {
            try
            {
                Dictionary<string, object> body = new Dictionary<string, object>();
                body["reason"] = reason;
                api.SendJson("POST", path, body, token);
            }
            catch (Exception)
            {
            }
        }

        /// <summary>Clears what a new connection must not inherit (the window's "start over").</summary>
        public void ResetSessionState()
        {
            StopRemoteLoops();
            _api = null;
            _customerToken = null;
            _session = null;
            _sessionStatus = string.Empty;
            _lastEngineError = string.Empty;
            _sessionEnding = false;
            Interlocked.Exchange(ref _closedHandled, 0);
        }
    }
}
