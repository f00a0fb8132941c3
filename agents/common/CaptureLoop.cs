namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.Diagnostics;
    using System.Drawing;
    using System.Threading;

    public sealed partial class SessionEngine
    {
        /// <summary>Captures and encodes one frame; replaceable where there is no screen to copy.</summary>
        public Func<Rectangle, int, int, long, byte[]> FrameCapturer = ScreenCapture.CaptureJpeg;

        partial void AddCaptureLoop(List<SessionLoop> loops)
        {
            loops.Add(CaptureLoop);
        }

        /// <summary>Streams the screen while the session is active and grants it.</summary>
        private void CaptureLoop(CancellationToken token)
        {
            ApiClient api = _api;
            string bearer = _customerToken;
            int failures = 0;
            while (!token.IsCancellationRequested)
            {
                SessionModel session = _session;
                if (_sessionStatus != "ACTIVE" || session == null || !session.HasPermission("VIEW_SCREEN"))
                {
                    if (WaitOrStop(token, 300))
                    {
                        return;
                    }
                    continue;
                }

                int gap;
                try
                {
                    Stopwatch watch = Stopwatch.StartNew();
                    Rectangle screen = ReadVirtualScreen();
                    DateTime capturedAtUtc = DateTime.UtcNow;
                    int maxWidth;
                    int maxHeight;
                    long quality;
                    CaptureProfile(_captureProfile, _streamPreference, out maxWidth, out maxHeight, out quality);
                    byte[] jpeg = FrameCapturer(screen, maxWidth, maxHeight, quality);
                    ulong fingerprint = FrameFingerprint.QuickFingerprint(jpeg);
                    bool unchanged = CaptureRules.IsUnchanged(fingerprint, _lastFrameFingerprint, _lastFrameSentAtUtc, capturedAtUtc);
                    if (!unchanged)
                    {
                        api.UploadFrame("/api/customer/remote/frame", jpeg, bearer,
                            screen.Left, screen.Top, screen.Width, screen.Height, capturedAtUtc);
                        if (token.IsCancellationRequested)
                        {
                            return;
                        }
                        _lastFrameFingerprint = fingerprint;
                        _lastFrameSentAtUtc = capturedAtUtc;
                    }

                    failures = 0;
                    _lastEngineError = string.Empty;
                    int profile;
                    int streak;
                    CaptureRules.Adapt(_captureProfile, _captureSuccessStreak, Math.Max(1L, watch.ElapsedMilliseconds),
                        jpeg.Length, !unchanged, out profile, out streak);
                    _captureProfile = profile;
                    _captureSuccessStreak = streak;
                    UpdateTechnicalStatus(screen, CaptureRules.ChannelText(unchanged, profile, FileTransferUtility.FormatBytes(jpeg.Length)));
                    gap = CaptureRules.GapAfterPass(CaptureIntervalForProfile(profile), watch.ElapsedMilliseconds);
                }
                catch (Exception ex)
                {
                    if (token.IsCancellationRequested)
                    {
                        return;
                    }

                    ApiException apiError = ex as ApiException;
                    if (apiError != null && apiError.ErrorCode == "CONTROL_PAUSED")
                    {
                        // The server refuses frames while control is paused: take its word now,
                        // before the heartbeat brings it.
                        ApplySessionStatus("PAUSED");
                    }
                    else if (IsTerminalApiError(ex))
                    {
                        HandleServerClosed(_flavor.LoopClosedMessage ?? ex.Message);
                        return;
                    }
                    else
                    {
                        failures++;
                        int profile;
                        int streak;
                        CaptureRules.AfterFailure(_captureProfile, out profile, out streak);
                        _captureProfile = profile;
                        _captureSuccessStreak = streak;
                        _lastEngineError = ex.Message;
                        ShowActiveError(apiError != null
                            ? "화면 전송 지연 · 자동 화질 조정 및 재연결 중: " + ex.Message
                            : "화면 캡처 지연 · 자동 복구 중: " + ex.Message + " (UAC 보안 화면은 지원하지 않습니다.)");
                    }

                    gap = RetryDelay(failures, 500, 5000);
                }

                if (WaitOrStop(token, gap))
                {
                    return;
                }
            }
        }
    }
}
