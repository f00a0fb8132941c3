namespace KaveloRemote.AgentCore
{
    using System;

    // The decisions of the capture loop that do not touch the screen or the network.
    public static class CaptureRules
    {
        public const int StillFrameResendMs = 1400;
        public const int HighestProfile = 3;

        // A still screen costs no upload until the last uploaded frame is 1.4 s old. Before the
        // first upload of a session (the minimum date) every frame counts as changed.
        public static bool IsUnchanged(ulong fingerprint, ulong lastFingerprint, DateTime lastSentAtUtc, DateTime capturedAtUtc)
        {
            if (lastSentAtUtc == DateTime.MinValue || fingerprint != lastFingerprint)
            {
                return false;
            }

            // A clock set back makes the gap negative: send, so a still screen is never starved.
            double gap = (capturedAtUtc - lastSentAtUtc).TotalMilliseconds;
            return gap >= 0 && gap < StillFrameResendMs;
        }

        // Moves the profile after a successful pass of elapsedMs that produced frameBytes.
        public static void Adapt(int profile, int streak, long elapsedMs, long frameBytes, bool uploaded, out int newProfile, out int newStreak)
        {
            newProfile = Clamp(profile);
            newStreak = Math.Max(0, streak);
            if (elapsedMs < 1)
            {
                elapsedMs = 1;
            }

            if (elapsedMs > 900 || frameBytes > 3000000)
            {
                newProfile = Math.Min(HighestProfile, newProfile + 1);
                newStreak = 0;
            }
            else if (uploaded && elapsedMs < 520 && frameBytes < 2200000)
            {
                newStreak++;
                if (newStreak >= 18 && newProfile > 0)
                {
                    newProfile--;
                    newStreak = 0;
                }
            }
            else if (uploaded)
            {
                newStreak = Math.Max(0, newStreak - 1);
            }
        }

        // Every failed pass (other than a pause or the end of the session) lightens the stream.
        public static void AfterFailure(int profile, out int newProfile, out int newStreak)
        {
            newProfile = Math.Min(HighestProfile, Clamp(profile) + 1);
            newStreak = 0;
        }

        public static string ChannelText(bool unchanged, int profile, string frameSize)
        {
            if (unchanged)
            {
                return "화면 변화 없음 · 연결 유지";
            }

            string quality = profile <= 0 ? "HD 원본" : "자동 화질 " + (profile + 1);
            return quality + " 화면 전송 중 · " + frameSize;
        }

        public static int GapAfterPass(int intervalMs, long elapsedMs)
        {
            long gap = intervalMs - elapsedMs;
            return gap < 20 ? 20 : (int)gap;
        }

        private static int Clamp(int profile)
        {
            return profile < 0 ? 0 : (profile > HighestProfile ? HighestProfile : profile);
        }
    }
}
