namespace KaveloRemote.Bench
{
    using System;
    using System.Collections.Generic;
    using System.Diagnostics;
    using System.Drawing;
    using System.Globalization;
    using System.Threading;
    using System.Windows.Forms;
    using KaveloRemote.AgentCore;
    using KaveloRemoteCustomerAgent;

    // The operator queues a command, the engine's command loop fetches it by long poll, runs it and
    // reports; the operator's wait for the result returns. Measured from the queueing request to the
    // result, both through the development server on loopback.
    internal static class RoundTripBench
    {
        public static void Run(string server, string operatorKey, int count, bool capture)
        {
            AgentHttpSettings.Apply();
            ApiClient api = new ApiClient(server);
            Dictionary<string, object> request = new Dictionary<string, object>();
            request["operatorDisplayName"] = "벤치마크";
            Dictionary<string, object> created = api.SendJson("POST", "/api/operator/sessions", request, operatorKey);
            string sessionId = JsonValue.GetString(JsonValue.GetDictionary(created, "session"), "id");

            Dictionary<string, object> join = new Dictionary<string, object>();
            join["code"] = JsonValue.GetString(created, "accessCode");
            join["customerLabel"] = "BENCH POS";
            Dictionary<string, object> joined = api.SendJson("POST", "/api/customer/join", join, null);
            string token = JsonValue.GetString(joined, "token");
            SessionModel session = SessionModel.FromDictionary(JsonValue.GetDictionary(joined, "session"));
            Dictionary<string, object> consent = new Dictionary<string, object>();
            consent["approve"] = true;
            api.SendJson("POST", "/api/customer/consent", consent, token);
            if (!capture)
            {
                session.Permissions.Remove("VIEW_SCREEN");
            }

            SessionEngine engine = new SessionEngine(new HeadlessHost(), CustomerSession.CreateFlavor());
            engine.Api = api;
            engine.CustomerToken = token;
            engine.Session = session;
            engine.SessionStatus = "ACTIVE";
            engine.StartRemoteLoops();
            try
            {
                List<double> times = new List<double>();
                for (int i = 0; i < count + 10; i++)
                {
                    double ms = OneCommand(api, operatorKey, sessionId);
                    if (i >= 10)
                    {
                        times.Add(ms);
                    }
                }

                Console.WriteLine("command round trip over {0} commands ({1}): p50 {2:F1} ms, p99 {3:F1} ms, max {4:F1} ms (goals: p50 < 30, p99 < 100)",
                    count, capture ? "screen streaming at the same time" : "no screen streaming",
                    CaptureBench.Percentile(times, 50), CaptureBench.Percentile(times, 99), CaptureBench.Percentile(times, 100));
            }
            finally
            {
                engine.StopRemoteLoops();
                Dictionary<string, object> end = new Dictionary<string, object>();
                end["reason"] = "benchmark";
                api.SendJson("POST", "/api/operator/sessions/" + sessionId + "/end", end, operatorKey);
            }
        }

        private static double OneCommand(ApiClient api, string operatorKey, string sessionId)
        {
            Dictionary<string, object> payload = new Dictionary<string, object>();
            payload["mode"] = "SHARP";
            Dictionary<string, object> command = new Dictionary<string, object>();
            command["type"] = "SET_STREAM_PROFILE";
            command["payload"] = payload;
            Stopwatch watch = Stopwatch.StartNew();
            Dictionary<string, object> queued = api.SendJson("POST", "/api/operator/sessions/" + sessionId + "/commands", command, operatorKey);
            string id = JsonValue.GetString(JsonValue.GetDictionary(queued, "command"), "id");
            while (true)
            {
                Dictionary<string, object> state = api.SendJson("GET",
                    "/api/operator/sessions/" + sessionId + "/commands/" + id + "?wait=10000", null, operatorKey);
                Dictionary<string, object> result = JsonValue.GetDictionary(JsonValue.GetDictionary(state, "command"), "result");
                if (result.Count > 0)
                {
                    if (JsonValue.GetString(result, "message") != "화질 모드 SHARP")
                    {
                        throw new InvalidOperationException("unexpected result: " + JsonValue.Serialize(result));
                    }

                    return watch.Elapsed.TotalMilliseconds;
                }

                if (watch.ElapsedMilliseconds > 30000)
                {
                    throw new TimeoutException("no result for command " + id);
                }
            }
        }

        private sealed class HeadlessHost : ISessionHost
        {
            public IWin32Window DialogOwner
            {
                get { return null; }
            }

            public void SafeUi(Action action)
            {
                try
                {
                    action();
                }
                catch (Exception)
                {
                }
            }

            public T InvokeOnUi<T>(Func<T> call)
            {
                return call();
            }

            public DialogResult ShowMessageBox(string text, string caption, MessageBoxButtons buttons, MessageBoxIcon icon, MessageBoxDefaultButton defaultButton)
            {
                return DialogResult.No;
            }

            public void RenderActive()
            {
            }

            public void UpdateTechnicalStatus(Rectangle screen, string channel)
            {
            }

            public void ShowActiveError(string message)
            {
                Console.Error.WriteLine("engine: " + message);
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
                Console.Error.WriteLine("session closed: " + message);
            }

            public void OnUserEnded(bool closeAfter)
            {
            }
        }
    }
}
