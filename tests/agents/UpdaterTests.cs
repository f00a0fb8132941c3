namespace KaveloRemote.Tests
{
    using System;
    using System.Diagnostics;
    using System.IO;
    using KaveloRemoteCustomerAgent;
    using NUnit.Framework;

    /// <summary>Stand-in installers (shell scripts) at the installed location; the suite points the
    /// local application data folder into the build tree.</summary>
    [TestFixture]
    public class AutoUpdaterTests
    {
        private string _installer;
        private string _record;

        [SetUp]
        public void Prepare()
        {
            _installer = AutoUpdater.InstalledSetupPath();
            StringAssert.EndsWith(Path.Combine("KaveloRemote", "KAVELOREMOTE_Setup.exe"), _installer);
            Assert.IsTrue(_installer.Contains("kv-localappdata"), "the suite must not touch the real profile: " + _installer);
            Directory.CreateDirectory(Path.GetDirectoryName(_installer));
            _record = Path.Combine(Path.GetDirectoryName(_installer), "arguments.txt");
            File.Delete(_installer);
            File.Delete(_record);
        }

        [TearDown]
        public void Remove()
        {
            File.Delete(_installer);
            File.Delete(_record);
        }

        private void StandIn(string body)
        {
            File.WriteAllText(_installer, "#!/bin/sh\necho \"$@\" > '" + _record + "'\n" + body + "\n");
            Process.Start("chmod", "+x '" + _installer + "'").WaitForExit();
        }

        [Test]
        public void AbsentInstallerMeansNoCheck()
        {
            Stopwatch watch = Stopwatch.StartNew();
            Assert.IsFalse(AutoUpdater.CheckBeforeStart("customer", "123456"));
            Assert.Less(watch.ElapsedMilliseconds, 2000);
            Assert.IsFalse(File.Exists(_record));
        }

        [TestCase(10, true)]
        [TestCase(0, false)]
        [TestCase(2, false)]
        [TestCase(1, false)]
        public void OnlyExitCodeTenMeansAnUpdateWasLaunched(int exitCode, bool launched)
        {
            StandIn("exit " + exitCode);
            Assert.AreEqual(launched, AutoUpdater.CheckBeforeStart("customer", ""));
            Assert.IsTrue(File.Exists(_record), "the installer ran");
        }

        [Test]
        public void CommandLineCarriesCallerRoleAndCode()
        {
            StandIn("exit 0");
            AutoUpdater.CheckBeforeStart("customer", " 123456 ");
            string pid = Process.GetCurrentProcess().Id.ToString();
            Assert.AreEqual("--check-update --silent --caller-pid " + pid + " --resume-role customer --resume-code 123456",
                File.ReadAllText(_record).Trim());
        }

        [TestCase("")]
        [TestCase("12345")]
        [TestCase("123456 --other")]
        public void NoResumeCodeWithoutAValidCode(string code)
        {
            StandIn("exit 0");
            AutoUpdater.CheckBeforeStart("customer", code);
            StringAssert.DoesNotContain("--resume-code", File.ReadAllText(_record));
        }

        [Test]
        public void HangingInstallerIsKilledAtTheLimit()
        {
            string pidFile = _record + ".pid";
            StandIn("echo $$ > '" + pidFile + "'\nexec sleep 60");
            Stopwatch watch = Stopwatch.StartNew();
            Assert.IsFalse(AutoUpdater.CheckBeforeStart("customer", "", _installer, 1500));
            Assert.That(watch.ElapsedMilliseconds, Is.InRange(1400, 10000));
            int pid = int.Parse(File.ReadAllText(pidFile).Trim());
            Stopwatch gone = Stopwatch.StartNew();
            while (Directory.Exists("/proc/" + pid) && gone.ElapsedMilliseconds < 5000)
            {
                System.Threading.Thread.Sleep(50);
            }
            Assert.IsFalse(Directory.Exists("/proc/" + pid) && !File.ReadAllText("/proc/" + pid + "/stat").Contains(" Z "),
                "the stand-in still runs");
            File.Delete(pidFile);
        }
    }
}
