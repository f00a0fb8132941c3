namespace KaveloRemoteCustomerAgent
{
    using System;
    using System.Runtime.InteropServices;
    using System.Threading;

    /// <summary>One agent per log-on session; a second start hands its code to the first.</summary>
    internal static class SingleInstanceCoordinator
    {
        public const int CopyDataMessage = 0x004A;
        public const string MutexName = "Local\\KAVELORemoteCustomerApp_v1";
        public const string SupportWindowTitle = "KAVELO 원격";
        public const string StartupWindowTitle = "KAVELO 원격 시작 중";

        // A code is 7 UTF-16 units with its terminator; a block claiming more is not read further.
        private const int MaxCodeUnits = 64;

        private static readonly object PendingSync = new object();
        private static string _pendingCode = string.Empty;

        [StructLayout(LayoutKind.Sequential)]
        internal struct CopyDataRecord
        {
            public IntPtr DataId;
            public int ByteCount;
            public IntPtr Data;
        }

        public static bool TryAcquire(out Mutex mutex)
        {
            mutex = null;
            try
            {
                bool createdNew;
                Mutex candidate = new Mutex(true, MutexName, out createdNew);
                if (!createdNew)
                {
                    candidate.Dispose();
                    return false;
                }
                mutex = candidate;
                return true;
            }
            catch (Exception)
            {
                // Neither created nor opened: run as the only instance.
                return true;
            }
        }

        public static void NotifyExisting(string code)
        {
            try
            {
                IntPtr window = NativeMethods.FindWindow(null, SupportWindowTitle);
                if (window == IntPtr.Zero)
                {
                    window = NativeMethods.FindWindow(null, StartupWindowTitle);
                }
                if (window == IntPtr.Zero)
                {
                    return;
                }
                NativeMethods.ShowWindow(window, 9);
                NativeMethods.SetForegroundWindow(window);
                string normalized = LaunchArguments.NormalizeForInterprocess(code);
                if (normalized.Length == 0)
                {
                    return;
                }
                IntPtr block = AllocCopyData(normalized);
                try
                {
                    NativeMethods.SendMessage(window, CopyDataMessage, IntPtr.Zero, block);
                }
                finally
                {
                    FreeCopyData(block);
                }
            }
            catch (Exception)
            {
            }
        }

        /// <summary>Builds the copy-data record for a code: id 1, the byte count with the terminator, the UTF-16 text.</summary>
        internal static IntPtr AllocCopyData(string code)
        {
            CopyDataRecord record = new CopyDataRecord();
            record.DataId = new IntPtr(1);
            record.ByteCount = (code.Length + 1) * 2;
            record.Data = Marshal.StringToHGlobalUni(code);
            IntPtr block = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(CopyDataRecord)));
            Marshal.StructureToPtr(record, block, false);
            return block;
        }

        internal static void FreeCopyData(IntPtr block)
        {
            if (block == IntPtr.Zero)
            {
                return;
            }
            CopyDataRecord record = (CopyDataRecord)Marshal.PtrToStructure(block, typeof(CopyDataRecord));
            if (record.Data != IntPtr.Zero)
            {
                Marshal.FreeHGlobal(record.Data);
            }
            Marshal.FreeHGlobal(block);
        }

        /// <summary>The code of a WM_COPYDATA block, read up to its first zero unit and never past its byte count.</summary>
        public static string ReadCode(IntPtr block)
        {
            try
            {
                if (block == IntPtr.Zero)
                {
                    return string.Empty;
                }
                CopyDataRecord record = (CopyDataRecord)Marshal.PtrToStructure(block, typeof(CopyDataRecord));
                if (record.Data == IntPtr.Zero || record.ByteCount < 2)
                {
                    return string.Empty;
                }
                int units = Math.Min(record.ByteCount / 2, MaxCodeUnits);
                char[] text = new char[units];
                Marshal.Copy(record.Data, text, 0, units);
                int end = Array.IndexOf(text, '\0');
                return LaunchArguments.NormalizeForInterprocess(new string(text, 0, end < 0 ? units : end));
            }
            catch (Exception)
            {
                return string.Empty;
            }
        }

        public static void StorePendingCode(string code)
        {
            string normalized = LaunchArguments.NormalizeForInterprocess(code);
            if (normalized.Length == 0)
            {
                return;
            }
            lock (PendingSync)
            {
                _pendingCode = normalized;
            }
        }

        public static string ConsumePendingCode(string fallback)
        {
            lock (PendingSync)
            {
                string code = _pendingCode;
                _pendingCode = string.Empty;
                return code.Length > 0 ? code : (fallback ?? string.Empty);
            }
        }

        private static class NativeMethods
        {
            [DllImport("user32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
            public static extern IntPtr FindWindow(string className, string windowName);

            [DllImport("user32.dll")]
            [return: MarshalAs(UnmanagedType.Bool)]
            public static extern bool ShowWindow(IntPtr window, int command);

            [DllImport("user32.dll")]
            [return: MarshalAs(UnmanagedType.Bool)]
            public static extern bool SetForegroundWindow(IntPtr window);

            [DllImport("user32.dll", CharSet = CharSet.Unicode)]
            public static extern IntPtr SendMessage(IntPtr window, int message, IntPtr wParam, IntPtr lParam);
        }
    }
}
