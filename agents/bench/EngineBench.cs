namespace KaveloRemote.Bench
{
    using System;
    using System.Drawing;
    using System.Globalization;
    using System.IO;
    using System.Windows.Forms;

    // Figures of the session engine: a capture pass and the command round trip.
    // Not a test: it prints, and fails only when it cannot measure.
    internal static class EngineBench
    {
        [STAThread]
        private static int Main(string[] args)
        {
            string cjpeg = "cjpeg";
            string server = null;
            string operatorKey = Environment.GetEnvironmentVariable("KV_OPERATOR_KEY");
            int runs = 20;
            int commands = 200;
            string workDir = Path.GetTempPath();
            for (int i = 0; i + 1 < args.Length; i += 2)
            {
                switch (args[i])
                {
                    case "--cjpeg": cjpeg = args[i + 1]; break;
                    case "--server": server = args[i + 1]; break;
                    case "--operator-key": operatorKey = args[i + 1]; break;
                    case "--runs": runs = int.Parse(args[i + 1], CultureInfo.InvariantCulture); break;
                    case "--commands": commands = int.Parse(args[i + 1], CultureInfo.InvariantCulture); break;
                    case "--work": workDir = args[i + 1]; break;
                }
            }

            Rectangle screen = SystemInformation.VirtualScreen;
            CaptureBench.Run(screen, runs, cjpeg, workDir);
            if (server != null)
            {
                RoundTripBench.Run(server, operatorKey, commands, false);
                RoundTripBench.Run(server, operatorKey, commands, true);
            }

            return 0;
        }
    }
}
