namespace KaveloRemoteCustomerAgent
{
    using System;
    using System.Diagnostics;
    using System.Globalization;
    using System.IO;

    /// <summary>Asks the installed installer copy whether a newer version is to be installed first.</summary>
    internal static class AutoUpdater
    {
        public const int UpdateLaunchedExitCode = 10;
        public const int WaitLimitMs = 155000;

        public static string InstalledSetupPath()
        {
            string localData = Environment.GetFolderPath(Environment.SpecialFolder.LocalApplicationData);
            return Path.Combine(Path.Combine(localData, "KaveloRemote"), "KAVELOREMOTE_Setup.exe");
        }

        /// <summary>True only when the installer reports that it launched a newer installer.</summary>
        public static bool CheckBeforeStart(string role, string resumeCode)
        {
            return CheckBeforeStart(role, resumeCode, InstalledSetupPath(), WaitLimitMs);
        }

        internal static bool CheckBeforeStart(string role, string resumeCode, string installerPath, int waitLimitMs)
        {
            try
            {
                if (!File.Exists(installerPath))
                {
                    return false;
                }
                ProcessStartInfo start = new ProcessStartInfo(installerPath,
                    BuildArguments(role, resumeCode, Process.GetCurrentProcess().Id));
                start.UseShellExecute = false;
                start.CreateNoWindow = true;
                start.WindowStyle = ProcessWindowStyle.Hidden;
                using (Process process = Process.Start(start))
                {
                    if (process == null)
                    {
                        return false;
                    }
                    if (!process.WaitForExit(waitLimitMs))
                    {
                        try
                        {
                            process.Kill();
                        }
                        catch (Exception)
                        {
                        }
                        return false;
                    }
                    return process.ExitCode == UpdateLaunchedExitCode;
                }
            }
            catch (Exception)
            {
                return false;
            }
        }

        /// <summary>The installer's command line; no value can hold a blank, so none is quoted.</summary>
        internal static string BuildArguments(string role, string resumeCode, int processId)
        {
            string arguments = "--check-update --silent --caller-pid " + processId.ToString(CultureInfo.InvariantCulture)
                + " --resume-role " + role;
            string code = LaunchArguments.NormalizeForInterprocess(resumeCode);
            if (code.Length > 0)
            {
                arguments += " --resume-code " + code;
            }
            return arguments;
        }
    }
}
