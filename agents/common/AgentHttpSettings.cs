namespace KaveloRemote.AgentCore
{
    using System;
    using System.Net;

    /// <summary>Process-wide HTTP settings, applied once before the first request.</summary>
    public static class AgentHttpSettings
    {
        public static void Apply()
        {
            try
            {
                ServicePointManager.SecurityProtocol = SecurityProtocolType.Tls12;
                ServicePointManager.Expect100Continue = false;
                // Long poll, frames, heartbeat and file transfers run side by side.
                ServicePointManager.DefaultConnectionLimit = 16;
                ServicePointManager.UseNagleAlgorithm = false;
                ServicePointManager.DnsRefreshTimeout = 120000;
                ServicePointManager.MaxServicePointIdleTime = 30000;
            }
            catch (Exception)
            {
                // The platform's defaults serve as well.
            }
        }
    }
}
