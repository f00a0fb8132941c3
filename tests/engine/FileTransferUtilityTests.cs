namespace KaveloRemote.AgentCore.EngineTests
{
    using System;
    using System.Collections.Generic;
    using System.Globalization;
    using System.IO;
    using System.Threading;
    using NUnit.Framework;

    [TestFixture]
    public class FileTransferUtilityTests
    {
        private string _folder;

        [SetUp]
        public void SetUp()
        {
            _folder = Path.Combine(Path.GetTempPath(), "kv-engine-" + Guid.NewGuid().ToString("N"));
        }

        [TearDown]
        public void TearDown()
        {
            if (Directory.Exists(_folder))
            {
                Directory.Delete(_folder, true);
            }
        }

        [TestCase(0L, "0 B")]
        [TestCase(1023L, "1023 B")]
        [TestCase(1024L, "1.0 KB")]
        [TestCase(1536L, "1.5 KB")]
        [TestCase(1075L, "1.0 KB")]          // 1.0498 KB
        [TestCase(1126L, "1.1 KB")]          // 1.0996 KB
        [TestCase(1048575L, "1024.0 KB")]
        [TestCase(1048576L, "1.0 MB")]
        [TestCase(1572864L, "1.5 MB")]
        [TestCase(20971520L, "20.0 MB")]
        [TestCase(3650000L, "3.5 MB")]
        public void FormatBytes(long bytes, string expected)
        {
            Assert.AreEqual(expected, WithCulture("ko-KR", delegate { return FileTransferUtility.FormatBytes(bytes); }));
        }

        [Test]
        public void FormatBytesRoundsHalvesAwayFromZero()
        {
            // 1.25 KB and 2.25 MB are exact in binary, so the rule and not the float decides.
            Assert.AreEqual("1.3 KB", FileTransferUtility.FormatBytes(1280));
            Assert.AreEqual("2.3 MB", FileTransferUtility.FormatBytes(2359296));
        }

        [Test]
        public void FormatBytesWritesTheUsersDecimalSeparator()
        {
            Assert.AreEqual("1,5 KB", WithCulture("de-DE", delegate { return FileTransferUtility.FormatBytes(1536); }));
        }

        [TestCase("report.pdf", "report.pdf")]
        [TestCase(@"C:\Users\op\Desktop\report.pdf", "report.pdf")]
        [TestCase("../../etc/passwd", "passwd")]
        [TestCase(@"..\..\Windows\win.ini", "win.ini")]
        [TestCase("C:evil.txt", "evil.txt")]
        [TestCase("what?.txt", "what_.txt")]
        [TestCase("a*b<c>d|e\"f.txt", "a_b_c_d_e_f.txt")]
        [TestCase("tab\there\u0001.txt", "tab_here_.txt")]
        [TestCase("", "KAVELO-Remote-file.bin")]
        [TestCase(null, "KAVELO-Remote-file.bin")]
        [TestCase("   ", "KAVELO-Remote-file.bin")]
        [TestCase("...", "KAVELO-Remote-file.bin")]
        [TestCase("folder/", "KAVELO-Remote-file.bin")]
        [TestCase("folder/..", "KAVELO-Remote-file.bin")]
        [TestCase("가게 매출 정리.xlsx", "가게 매출 정리.xlsx")]
        [TestCase(" leading blank.txt", " leading blank.txt")]
        [TestCase(".hidden", ".hidden")]
        [TestCase("a..b", "a..b")]
        public void SafeFilename(string name, string expected)
        {
            Assert.AreEqual(expected, FileTransferUtility.SafeFilename(name));
        }

        // Names Windows would not create as given: device names and trailing dots or blanks.
        [TestCase("CON", "_CON")]
        [TestCase("con.txt", "_con.txt")]
        [TestCase("Nul.tar.gz", "_Nul.tar.gz")]
        [TestCase("aux", "_aux")]
        [TestCase("PRN.log", "_PRN.log")]
        [TestCase("COM1.txt", "_COM1.txt")]
        [TestCase("com9", "_com9")]
        [TestCase("LPT1", "_LPT1")]
        [TestCase("lpt9.doc", "_lpt9.doc")]
        [TestCase("CON .txt", "_CON .txt")]
        [TestCase("report.pdf.", "report.pdf")]
        [TestCase("report.pdf . ", "report.pdf")]
        [TestCase(" . ", "KAVELO-Remote-file.bin")]
        [TestCase("nul. ", "_nul")]
        [TestCase("COM10.txt", "COM10.txt")]
        [TestCase("LPT0", "LPT0")]
        [TestCase("CONSOLE.txt", "CONSOLE.txt")]
        [TestCase("icon.png", "icon.png")]
        [TestCase("my con.txt", "my con.txt")]
        public void NamesWindowsWouldMisread(string name, string expected)
        {
            Assert.AreEqual(expected, FileTransferUtility.SafeFilename(name));
        }

        [Test]
        public void SafeNamesStayInsideTheFolder()
        {
            string[] hostile = { "..", "../x", "CON", "nul.txt", " . ", "a:b", "\\\\server\\share\\f", "x\0y", "/" };
            foreach (string name in hostile)
            {
                string path = FileTransferUtility.UniqueDownloadPath(_folder, name);
                Assert.AreEqual(Path.GetFullPath(_folder), Path.GetDirectoryName(Path.GetFullPath(path)), name);
            }
        }

        [Test]
        public void UniquePathNumbersTakenNames()
        {
            Assert.AreEqual(Path.Combine(_folder, "report.pdf"), Touch(FileTransferUtility.UniqueDownloadPath(_folder, "report.pdf")));
            Assert.IsTrue(Directory.Exists(_folder), "the folder is made on demand");
            Assert.AreEqual(Path.Combine(_folder, "report (2).pdf"), Touch(FileTransferUtility.UniqueDownloadPath(_folder, "report.pdf")));
            Assert.AreEqual(Path.Combine(_folder, "report (3).pdf"), Touch(FileTransferUtility.UniqueDownloadPath(_folder, "report.pdf")));
        }

        [TestCase("archive.tar.gz", "archive.tar (2).gz")]
        [TestCase("README", "README (2)")]
        [TestCase(".bashrc", " (2).bashrc")]
        public void UniquePathSplitsAtTheLastDot(string name, string second)
        {
            Touch(FileTransferUtility.UniqueDownloadPath(_folder, name));
            Assert.AreEqual(Path.Combine(_folder, second), FileTransferUtility.UniqueDownloadPath(_folder, name));
        }

        [Test]
        public void UniquePathStepsOverAFolderOfTheSameName()
        {
            Directory.CreateDirectory(Path.Combine(_folder, "photo.jpg"));
            Assert.AreEqual(Path.Combine(_folder, "photo (2).jpg"), FileTransferUtility.UniqueDownloadPath(_folder, "photo.jpg"));
        }

        [Test]
        public void UniquePathFallsBackToAGuidWhenAllNumbersAreTaken()
        {
            Touch(Path.Combine(_folder, "x.log"));
            for (int n = 2; n <= 9999; n++)
            {
                File.WriteAllBytes(Path.Combine(_folder, "x (" + n + ").log"), new byte[0]);
            }

            string path = FileTransferUtility.UniqueDownloadPath(_folder, "x.log");
            string name = Path.GetFileName(path);
            StringAssert.IsMatch("^[0-9a-f]{32}\\.log$", name);
        }

        [Test]
        public void UniquePathUsesTheSafeName()
        {
            Assert.AreEqual(Path.Combine(_folder, "passwd"), FileTransferUtility.UniqueDownloadPath(_folder, "../../passwd"));
        }

        [Test]
        public void DownloadFolderIsUnderTheProfilesDownloads()
        {
            string profile = Environment.GetFolderPath(Environment.SpecialFolder.UserProfile);
            Assert.AreEqual(Path.Combine(profile, "Downloads", "KAVELO 원격 받은파일"), FileTransferUtility.DownloadFolder());
        }

        [TestCase("", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")]
        [TestCase("abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")]
        public void Sha256File(string content, string expected)
        {
            Directory.CreateDirectory(_folder);
            string path = Path.Combine(_folder, "f");
            File.WriteAllText(path, content);
            Assert.AreEqual(expected, FileTransferUtility.Sha256File(path));
        }

        [TestCase(12, 12L)]
        [TestCase(5000000000L, 5000000000L)]
        [TestCase("77", 77L)]
        [TestCase(true, 0L)]
        [TestCase("big", 0L)]
        [TestCase(null, 0L)]
        public void FileSize(object sizeBytes, long expected)
        {
            Dictionary<string, object> transfer = new Dictionary<string, object>();
            transfer["sizeBytes"] = sizeBytes;
            Assert.AreEqual(expected, FileTransferUtility.FileSize(transfer));
            Assert.AreEqual(0L, FileTransferUtility.FileSize(new Dictionary<string, object>()));
        }

        private static string Touch(string path)
        {
            Directory.CreateDirectory(Path.GetDirectoryName(path));
            File.WriteAllBytes(path, new byte[] { 1 });
            return path;
        }

        private static string WithCulture(string name, Func<string> action)
        {
            CultureInfo saved = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo(name);
            try
            {
                return action();
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = saved;
            }
        }
    }
}
