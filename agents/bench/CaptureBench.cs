namespace KaveloRemote.Bench
{
    using System;
    using System.Collections.Generic;
    using System.Diagnostics;
    using System.Drawing;
    using System.Drawing.Imaging;
    using System.Globalization;
    using System.IO;
    using System.Runtime.InteropServices;
    using KaveloRemote.AgentCore;

    // One capture pass taken apart: copy of the screen, JPEG encoding, fingerprint; and cjpeg
    // on the very same pixels as the yardstick for the encoder.
    internal static class CaptureBench
    {
        public static void Run(Rectangle screen, int runs, string cjpeg, string workDir)
        {
            int maxWidth;
            int maxHeight;
            long quality;
            SessionEngine.CaptureProfile(0, "SHARP", out maxWidth, out maxHeight, out quality);
            Console.WriteLine("screen {0} x {1}, SHARP profile 0: at most {2} x {3}, quality {4}", screen.Width, screen.Height, maxWidth, maxHeight, quality);

            List<double> capture = new List<double>();
            List<double> encode = new List<double>();
            List<double> fingerprint = new List<double>();
            List<double> total = new List<double>();
            byte[] jpeg = null;
            Bitmap last = null;
            for (int i = 0; i < runs + 2; i++)
            {
                Stopwatch watch = Stopwatch.StartNew();
                Bitmap bitmap = ScreenCapture.CaptureBitmap(screen);
                double captured = watch.Elapsed.TotalMilliseconds;
                jpeg = ScreenCapture.EncodeBitmap(bitmap, maxWidth, maxHeight, quality);
                double encoded = watch.Elapsed.TotalMilliseconds;
                ulong print = FrameFingerprint.QuickFingerprint(jpeg);
                double printed = watch.Elapsed.TotalMilliseconds;
                GC.KeepAlive(print);
                if (i >= 2)
                {
                    // The first two passes warm the JIT and the codec up.
                    capture.Add(captured);
                    encode.Add(encoded - captured);
                    fingerprint.Add(printed - encoded);
                    total.Add(printed);
                }

                if (last != null)
                {
                    last.Dispose();
                }

                last = bitmap;
            }

            string ppm = Path.Combine(workDir, "screen.ppm");
            WritePpm(last, ppm);
            last.Dispose();
            string cjpegOut = Path.Combine(workDir, "screen-cjpeg.jpg");
            List<double> cjpegTimes = new List<double>();
            for (int i = 0; i < runs + 1; i++)
            {
                Stopwatch watch = Stopwatch.StartNew();
                RunTool(cjpeg, "-quality " + quality + " -outfile \"" + cjpegOut + "\" \"" + ppm + "\"");
                if (i >= 1)
                {
                    cjpegTimes.Add(watch.Elapsed.TotalMilliseconds);
                }
            }

            List<double> startOnly = new List<double>();
            for (int i = 0; i < runs; i++)
            {
                Stopwatch watch = Stopwatch.StartNew();
                RunTool(cjpeg, "-version");
                startOnly.Add(watch.Elapsed.TotalMilliseconds);
            }

            double encodeMedian = Median(encode);
            double cjpegMedian = Median(cjpegTimes);
            double cjpegNet = cjpegMedian - Median(startOnly);
            Console.WriteLine("median of {0} passes (ms):", runs);
            Console.WriteLine("  capture (CopyFromScreen, 24-bit)   {0,8:F1}", Median(capture));
            Console.WriteLine("  encode (GDI+ JPEG, q{0})            {1,8:F1}   frame {2} bytes", quality, encodeMedian, jpeg.Length);
            Console.WriteLine("  fingerprint (QuickFingerprint)     {0,8:F3}", Median(fingerprint));
            Console.WriteLine("  whole pass                         {0,8:F1}", Median(total));
            Console.WriteLine("  cjpeg -quality {0}, same pixels     {1,8:F1}   (process start {2:F1} included; {3:F1} without)   {4} bytes",
                quality, cjpegMedian, Median(startOnly), cjpegNet, new FileInfo(cjpegOut).Length);
            Console.WriteLine("  encode / cjpeg                     {0,8:F2}   (against cjpeg without its process start: {1:F2}; goal <= 2)",
                encodeMedian / cjpegMedian, encodeMedian / Math.Max(0.001, cjpegNet));
        }

        public static double Median(List<double> values)
        {
            List<double> sorted = new List<double>(values);
            sorted.Sort();
            int n = sorted.Count;
            return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        }

        public static double Percentile(List<double> values, double p)
        {
            List<double> sorted = new List<double>(values);
            sorted.Sort();
            int rank = (int)Math.Ceiling(p / 100.0 * sorted.Count) - 1;
            return sorted[Math.Max(0, Math.Min(sorted.Count - 1, rank))];
        }

        private static void RunTool(string program, string arguments)
        {
            ProcessStartInfo start = new ProcessStartInfo(program, arguments);
            start.UseShellExecute = false;
            start.RedirectStandardError = true;
            using (Process process = Process.Start(start))
            {
                process.StandardError.ReadToEnd();
                process.WaitForExit();
            }
        }

        // Binary PPM, the input cjpeg reads fastest: the pixels exactly as captured.
        private static void WritePpm(Bitmap bitmap, string path)
        {
            BitmapData data = bitmap.LockBits(new Rectangle(0, 0, bitmap.Width, bitmap.Height), ImageLockMode.ReadOnly, PixelFormat.Format24bppRgb);
            try
            {
                byte[] row = new byte[data.Stride];
                byte[] rgb = new byte[bitmap.Width * 3];
                using (FileStream file = new FileStream(path, FileMode.Create, FileAccess.Write))
                {
                    byte[] header = System.Text.Encoding.ASCII.GetBytes("P6\n" + bitmap.Width + " " + bitmap.Height + "\n255\n");
                    file.Write(header, 0, header.Length);
                    for (int y = 0; y < bitmap.Height; y++)
                    {
                        Marshal.Copy(new IntPtr(data.Scan0.ToInt64() + (long)y * data.Stride), row, 0, data.Stride);
                        for (int x = 0; x < bitmap.Width; x++)
                        {
                            // GDI+ keeps blue, green, red.
                            rgb[3 * x] = row[3 * x + 2];
                            rgb[3 * x + 1] = row[3 * x + 1];
                            rgb[3 * x + 2] = row[3 * x];
                        }

                        file.Write(rgb, 0, rgb.Length);
                    }
                }
            }
            finally
            {
                bitmap.UnlockBits(data);
            }
        }
    }
}
