namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.Drawing;
    using System.Threading;

    public sealed partial class SessionEngine
    {
        /// <summary>Reports the agent's state every gap and takes the session status back.</summary>
        private void HeartbeatLoop(CancellationToken token)
        {
            // Bound to the session that started the loop, never to a later one.
            ApiClient api = _api;
            string bearer = _customerToken;
            int failures = 0;
            while (!token.IsCancellationRequested)
            {
                int gap;
                try
                {
                    Rectangle screen = ReadVirtualScreen();
                    Dictionary<string, object> response = api.SendJson("POST", "/api/customer/remote/heartbeat",
                        BuildHeartbeatBody(screen), bearer);
                    if (token.IsCancellationRequested)
                    {
                        return;
                    }
                    ApplySessionStatus(_flavor.HeartbeatStatus(response));
                    failures = 0;
                    _lastEngineError = string.Empty;
                    UpdateTechnicalStatus(screen, _sessionStatus == "PAUSED" ? _flavor.PausedChannelText : _flavor.ConnectedChannelText);
                    gap = _flavor.HeartbeatGapMs;
                }
                catch (Exception ex)
                {
                    if (token.IsCancellationRequested)
                    {
                        return;
                    }
                    if (IsTerminalApiError(ex))
                    {
                        HandleServerClosed(_flavor.HeartbeatClosedMessage ?? ex.Message);
                        return;
                    }
                    failures++;
                    _lastEngineError = ex.Message;
                    Rectangle current = SafeVirtualScreen();
                    UpdateTechnicalStatus(current, _flavor.RetryChannelText == null ? string.Empty : _flavor.RetryChannelText(failures));
                    ShowActiveError(ex is ApiException
                        ? "네트워크가 잠시 불안정합니다. 자동으로 다시 연결합니다. " + ex.Message
                        : "연결 확인 지연 · 자동 재연결 중: " + ex.Message);
                    gap = RetryDelay(failures, 1000, 10000);
                }
                if (WaitOrStop(token, gap))
                {
                    return;
                }
            }
        }

        internal Dictionary<string, object> BuildHeartbeatBody(Rectangle screen)
        {
            Dictionary<string, object> body = _flavor.HeartbeatMetadata(ScreenDictionary(screen));
            body["capabilities"] = new List<string>(_flavor.Capabilities);
            body["captureIntervalMs"] = CaptureIntervalForProfile(_captureProfile);
            body["lastError"] = _lastEngineError ?? string.Empty;
            return body;
        }

        private Rectangle SafeVirtualScreen()
        {
            try
            {
                return ReadVirtualScreen();
            }
            catch (Exception)
            {
                return Rectangle.Empty;
            }
        }
    }
}
