namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.Globalization;
    using System.Threading;

    public sealed partial class SessionEngine
    {
        partial void AddCommandLoop(List<SessionLoop> loops)
        {
            loops.Add(CommandLoop);
        }

        /// <summary>Long-polls the operator's commands and runs them in order, one result each.</summary>
        private void CommandLoop(CancellationToken token)
        {
            ApiClient api = _api;
            string bearer = _customerToken;
            // The cursor belongs to this session: a new session starts a new loop at 0.
            int after = 0;
            int failures = 0;
            while (!token.IsCancellationRequested)
            {
                int gap;
                try
                {
                    Dictionary<string, object> response = api.SendJson("GET",
                        "/api/customer/remote/commands?after=" + after.ToString(CultureInfo.InvariantCulture) + "&wait=8000",
                        null, bearer);
                    if (token.IsCancellationRequested)
                    {
                        return;
                    }

                    ApplySessionStatus(JsonValue.GetString(response, "sessionStatus"));
                    after = JsonValue.GetInt(response, "nextSeq", after);
                    foreach (object command in JsonValue.GetList(response, "commands"))
                    {
                        ExecuteAndReportCommand(JsonValue.AsDictionary(command));
                    }

                    failures = 0;
                    gap = _sessionStatus == "ACTIVE" ? 12 : 450;
                }
                catch (Exception ex)
                {
                    if (token.IsCancellationRequested)
                    {
                        return;
                    }

                    if (IsTerminalApiError(ex))
                    {
                        HandleServerClosed(_flavor.LoopClosedMessage ?? ex.Message);
                        return;
                    }

                    failures++;
                    ShowActiveError(ex is ApiException ? "입력 채널 자동 재연결 중: " + ex.Message : "입력 채널 복구 중: " + ex.Message);
                    gap = RetryDelay(failures, 400, 4000);
                }

                if (WaitOrStop(token, gap))
                {
                    return;
                }
            }
        }

        /// <summary>Runs one command and reports its result once; never fails itself.</summary>
        public void ExecuteAndReportCommand(Dictionary<string, object> command)
        {
            CommandTexts texts = new CommandTexts();
            texts.DefaultMessage = _flavor.DefaultCommandMessage;
            texts.FileSelectionShown = _flavor.FileRequestShownMessage;
            texts.ControlPaused = _flavor.PausedRefusalMessage;
            Dictionary<string, object> result = CommandExecutor.Run(command, new EngineCommandTarget(this), texts);
            try
            {
                _api.SendJson("POST", "/api/customer/remote/command-result", result, _customerToken);
            }
            catch (Exception)
            {
                // Reported once; the operator sees no result rather than a repeated input.
            }
        }

        private sealed class EngineCommandTarget : ICommandTarget
        {
            private readonly SessionEngine _engine;

            public EngineCommandTarget(SessionEngine engine)
            {
                _engine = engine;
            }

            public string SessionStatus
            {
                get { return _engine._sessionStatus; }
            }

            public bool HasPermission(string permission)
            {
                SessionModel session = _engine._session;
                return session != null && session.HasPermission(permission);
            }

            public void ApplyStreamPreference(string mode)
            {
                if (!_engine.SetStreamPreference(mode))
                {
                    throw new InvalidOperationException("화질 모드가 올바르지 않습니다.");
                }
            }

            public void BeginCustomerFileSelection(string requestId, long maxBytes)
            {
                _engine.BeginCustomerFileSelection(requestId, maxBytes);
            }

            public void InjectInput(string type, Dictionary<string, object> payload)
            {
                InputInjector.Execute(type, payload);
            }
        }
    }
}
