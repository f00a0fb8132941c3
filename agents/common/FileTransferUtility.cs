namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.Globalization;
    using System.IO;
    using System.Security.Cryptography;
    using System.Text;

    // Digests, sizes and file names of the file transfers, shared with the capture status text.
    public static class FileTransferUtility
    {
        public const string DefaultFileName = "KAVELO-Remote-file.bin";
        public const string DownloadFolderName = "KAVELO 원격 받은파일";

        private static readonly string[] DeviceNames =
        {
            "CON", "PRN", "AUX", "NUL",
            "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
            "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
        };

        public static string Sha256File(string path)
        {
            using (FileStream stream = new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.Read, 131072))
            using (SHA256 sha = SHA256.Create())
            {
                byte[] digest = sha.ComputeHash(stream);
                StringBuilder text = new StringBuilder(64);
                foreach (byte b in digest)
                {
                    text.Append(b.ToString("x2", CultureInfo.InvariantCulture));
                }

                return text.ToString();
            }
        }

        public static long FileSize(Dictionary<string, object> transfer)
        {
            object value;
            if (transfer == null || !transfer.TryGetValue("sizeBytes", out value) || value == null || value is bool)
            {
                return 0;
            }

            long size;
            string text = Convert.ToString(value, CultureInfo.InvariantCulture);
            if (long.TryParse(text, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out size))
            {
                return size;
            }

            double number;
            if (!(value is string) && double.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out number)
                && number >= long.MinValue && number <= long.MaxValue)
            {
                return (long)number;
            }

            return 0;
        }

        // Sizes for people, one decimal digit in the user's own notation.
        public static string FormatBytes(long bytes)
        {
            if (bytes < 1024)
            {
                return bytes.ToString(CultureInfo.CurrentCulture) + " B";
            }

            if (bytes < 1024L * 1024L)
            {
                return OneDecimal(bytes / 1024.0) + " KB";
            }

            return OneDecimal(bytes / 1024.0 / 1024.0) + " MB";
        }

        // A name that can only ever create a file inside the download folder.
        public static string SafeFilename(string filename)
        {
            string name = filename ?? string.Empty;
            int cut = name.LastIndexOfAny(new[] { '\\', '/', ':' });
            if (cut >= 0)
            {
                name = name.Substring(cut + 1);
            }

            if (name.Trim().Length == 0 || name.Trim('.').Length == 0)
            {
                return DefaultFileName;
            }

            StringBuilder safe = new StringBuilder(name.Length);
            foreach (char c in name)
            {
                bool invalid = c < 32 || c == '"' || c == '\\' || c == '/' || c == '<' || c == '>' || c == '|' || c == ':' || c == '*' || c == '?';
                safe.Append(invalid ? '_' : c);
            }

            // Windows drops trailing dots and blanks, so "a.txt." would be written as another
            // file's name and " . " as the folder itself.
            name = safe.ToString().TrimEnd('.', ' ');
            if (name.Trim().Length == 0 || name.Trim('.').Length == 0)
            {
                return DefaultFileName;
            }

            // CON, NUL, COM1 and their kind open a device, with any extension and in any case.
            if (IsDeviceName(name))
            {
                name = "_" + name;
            }

            return name;
        }

        public static string DownloadFolder()
        {
            string profile = Environment.GetFolderPath(Environment.SpecialFolder.UserProfile);
            return Path.Combine(Path.Combine(profile, "Downloads"), DownloadFolderName);
        }

        public static string UniqueDownloadPath(string filename)
        {
            return UniqueDownloadPath(DownloadFolder(), filename);
        }

        // A path in folder that no file or folder uses yet: report.pdf, report (2).pdf, ...
        // Nothing is reserved; the download creates the file.
        public static string UniqueDownloadPath(string folder, string filename)
        {
            Directory.CreateDirectory(folder);
            string name = SafeFilename(filename);
            string candidate = Path.Combine(folder, name);
            if (!IsTaken(candidate))
            {
                return candidate;
            }

            int dot = name.LastIndexOf('.');
            string stem = dot >= 0 ? name.Substring(0, dot) : name;
            string extension = dot >= 0 ? name.Substring(dot) : string.Empty;
            for (int n = 2; n <= 9999; n++)
            {
                candidate = Path.Combine(folder, stem + " (" + n.ToString(CultureInfo.InvariantCulture) + ")" + extension);
                if (!IsTaken(candidate))
                {
                    return candidate;
                }
            }

            return Path.Combine(folder, Guid.NewGuid().ToString("N") + extension);
        }

        // A folder of the same name would make every download attempt fail, so it counts too.
        private static bool IsTaken(string path)
        {
            return File.Exists(path) || Directory.Exists(path);
        }

        private static bool IsDeviceName(string name)
        {
            int dot = name.IndexOf('.');
            string stem = (dot >= 0 ? name.Substring(0, dot) : name).TrimEnd(' ');
            foreach (string device in DeviceNames)
            {
                if (string.Equals(stem, device, StringComparison.OrdinalIgnoreCase))
                {
                    return true;
                }
            }

            return false;
        }

        private static string OneDecimal(double value)
        {
            return Math.Round(value, 1, MidpointRounding.AwayFromZero).ToString("0.0", CultureInfo.CurrentCulture);
        }
    }
}
