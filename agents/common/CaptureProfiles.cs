namespace KaveloRemote.AgentCore
{
    using System;
    using System.Globalization;

    public sealed partial class SessionEngine
    {
        private static readonly int[,] SharpSizes = { { 3840, 2160, 92 }, { 3840, 2160, 88 }, { 3200, 1800, 84 }, { 2560, 1440, 78 } };
        private static readonly int[,] BalancedSizes = { { 3840, 2160, 88 }, { 3200, 1800, 84 }, { 2560, 1440, 78 }, { 1920, 1080, 72 } };
        private static readonly int[,] FastSizes = { { 2560, 1440, 78 }, { 1920, 1080, 72 }, { 1600, 1000, 68 }, { 1366, 768, 62 } };
        private static readonly int[] SharpIntervals = { 280, 330, 400, 490 };
        private static readonly int[] BalancedIntervals = { 185, 230, 290, 370 };
        private static readonly int[] FastIntervals = { 130, 165, 215, 285 };

        /// <summary>Largest frame size and JPEG quality of a profile (0 sharpest .. 3 lightest) under a preference.</summary>
        public static void CaptureProfile(int profile, string preference, out int maxWidth, out int maxHeight, out long quality)
        {
            int[,] table;
            switch (NormalizePreference(preference))
            {
                case "FAST":
                    table = FastSizes;
                    break;
                case "BALANCED":
                case "AUTO":
                    table = BalancedSizes;
                    break;
                default:
                    table = SharpSizes;
                    break;
            }
            int row = ClampProfile(profile);
            maxWidth = table[row, 0];
            maxHeight = table[row, 1];
            quality = table[row, 2];
        }

        /// <summary>Pass interval of a profile under the current stream preference.</summary>
        public int CaptureIntervalForProfile(int profile)
        {
            return CaptureInterval(profile, _streamPreference);
        }

        public static int CaptureInterval(int profile, string preference)
        {
            switch (NormalizePreference(preference))
            {
                case "FAST":
                    return FastIntervals[ClampProfile(profile)];
                case "BALANCED":
                case "AUTO":
                    return BalancedIntervals[ClampProfile(profile)];
                default:
                    return SharpIntervals[ClampProfile(profile)];
            }
        }

        /// <summary>The operator's choice of stream preference; false for a name outside the four.</summary>
        public bool SetStreamPreference(string mode)
        {
            string name = NormalizePreference(mode);
            int profile;
            switch (name)
            {
                case "FAST":
                    profile = 2;
                    break;
                case "BALANCED":
                    profile = 1;
                    break;
                case "SHARP":
                case "AUTO":
                    profile = 0;
                    break;
                default:
                    return false;
            }
            _streamPreference = name;
            _captureProfile = profile;
            _captureSuccessStreak = 0;
            return true;
        }

        private static string NormalizePreference(string preference)
        {
            return string.IsNullOrEmpty(preference) ? "SHARP" : preference.ToUpperInvariant();
        }

        private static int ClampProfile(int profile)
        {
            return profile < 0 ? 0 : (profile > 3 ? 3 : profile);
        }
    }
}
