namespace KaveloRemote.AgentCore
{
    using System;

    // Change detector for whole frames. It samples about 4096 bytes spread over the JPEG and
    // never leaves the process, so it only has to tell one frame from the one before it.
    public static class FrameFingerprint
    {
        // Not the FNV-1a offset basis (14695981039346656037): the agents on the field use this
        // seed, and peers of the same release compare nothing else, so it stays as it is.
        private const ulong Seed = 1469598103934665603UL;
        private const ulong Prime = 1099511628211UL;

        public static ulong QuickFingerprint(byte[] data)
        {
            if (data == null || data.Length == 0)
            {
                return 0;
            }

            unchecked
            {
                ulong h = Seed ^ (ulong)data.Length;
                int step = Math.Max(1, data.Length / 4096);
                for (int index = 0; index < data.Length; index += step)
                {
                    h ^= data[index];
                    h *= Prime;
                }

                h ^= data[data.Length - 1];
                h *= Prime;
                return h;
            }
        }
    }
}
