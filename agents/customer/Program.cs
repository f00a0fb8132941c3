[assembly: System.Reflection.AssemblyTitle("KAVELO 원격")]
[assembly: System.Reflection.AssemblyDescription("카벨로 고객 원격지원 프로그램")]
[assembly: System.Reflection.AssemblyCompany("주식회사 카벨로")]
[assembly: System.Reflection.AssemblyProduct("KAVELO 원격")]
[assembly: System.Reflection.AssemblyVersion("0.5.10.17")]
[assembly: System.Reflection.AssemblyFileVersion("0.5.10.17")]

namespace KaveloRemoteCustomerAgent
{
    using System;
    using System.Diagnostics;
    using System.Threading;
    using System.Windows.Forms;
    using KaveloRemote.AgentCore;

    internal static class Program
    {
        [STAThread]
        private static void Main(string[] args)
        {
            string startCode = LaunchArguments.ExtractAccessCode(args);
            Mutex mutex;
            if (!SingleInstanceCoordinator.TryAcquire(out mutex))
            {
                SingleInstanceCoordinator.NotifyExisting(startCode);
                MessageBox.Show(startCode.Length > 0
                        ? "KAVELO 원격이 이미 실행 중입니다.\r\n기존 창으로 접속번호를 전달했습니다."
                        : "KAVELO 원격이 이미 실행 중입니다.\r\n작업표시줄의 기존 창으로 이동합니다.",
                    "KAVELO 원격", MessageBoxButtons.OK, MessageBoxIcon.Information);
                return;
            }
            try
            {
                Application.EnableVisualStyles();
                Application.SetCompatibleTextRenderingDefault(false);
                using (StartupStatusForm startup = new StartupStatusForm())
                {
                    startup.Show();
                    startup.SetStatus("KAVELO 원격을 실행하고 있습니다...");
                    bool updateLaunched = RunUpdateCheck(startup, startCode);
                    startCode = SingleInstanceCoordinator.ConsumePendingCode(startCode);
                    if (updateLaunched)
                    {
                        startup.SetStatus("최신 버전으로 업데이트하고 있습니다.\r\n잠시만 기다려 주세요.");
                        PumpFor(900);
                        return;
                    }
                    startup.SetStatus("원격지원 준비가 완료되었습니다.");
                    PumpFor(220);
                    startup.Hide();
                }
                AgentHttpSettings.Apply();
                Application.Run(new SupportForm(startCode));
            }
            finally
            {
                GC.KeepAlive(mutex);
            }
        }

        /// <summary>Runs the update check off the window thread while the start-up window keeps answering.</summary>
        private static bool RunUpdateCheck(StartupStatusForm startup, string startCode)
        {
            bool launched = false;
            using (ManualResetEvent done = new ManualResetEvent(false))
            {
                Thread checker = new Thread(new ThreadStart(delegate()
                {
                    try
                    {
                        launched = AutoUpdater.CheckBeforeStart("customer", startCode);
                    }
                    catch (Exception)
                    {
                        launched = false;
                    }
                    finally
                    {
                        Thread.MemoryBarrier();
                        done.Set();
                    }
                }));
                checker.Name = "KAVELO Remote Update Check";
                checker.IsBackground = true;
                checker.Start();
                Stopwatch watch = Stopwatch.StartNew();
                while (!done.WaitOne(70))
                {
                    Application.DoEvents();
                    if (watch.ElapsedMilliseconds > 700)
                    {
                        startup.SetStatus("최신 버전을 확인하고 있습니다...");
                    }
                }
            }
            Thread.MemoryBarrier();
            return launched;
        }

        private static void PumpFor(int milliseconds)
        {
            Stopwatch watch = Stopwatch.StartNew();
            while (watch.ElapsedMilliseconds < milliseconds)
            {
                Application.DoEvents();
                Thread.Sleep(25);
            }
        }
    }
}
