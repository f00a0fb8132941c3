namespace KaveloRemote.AgentCore.EngineTests
{
    using System;
    using System.Collections.Generic;
    using System.Drawing;
    using System.Drawing.Imaging;
    using System.IO;
    using NUnit.Framework;

    [TestFixture]
    public class FingerprintTests
    {
        // Golden values worked out step by step from the algorithm, outside this code.
        [TestCase(new byte[0], 0UL)]
        [TestCase(new byte[] { 0x41 }, 11187594587617170632UL)]
        [TestCase(new byte[] { 1, 2, 3 }, 16141404158985901657UL)]
        public void ShortData(byte[] data, ulong expected)
        {
            Assert.AreEqual(expected, FrameFingerprint.QuickFingerprint(data));
        }

        [Test]
        public void MissingDataIsZero()
        {
            Assert.AreEqual(0UL, FrameFingerprint.QuickFingerprint(null));
        }

        [TestCase(8191, 17703882575461133255UL)]
        [TestCase(10000, 12325220152470326541UL)]
        public void LongPattern(int length, ulong expected)
        {
            Assert.AreEqual(expected, FrameFingerprint.QuickFingerprint(Pattern(length)));
        }

        [Test]
        public void LongFramesAreSampledNotReadWhole()
        {
            // 10000 bytes: every second byte and the last one are read.
            byte[] data = Pattern(10000);
            ulong original = FrameFingerprint.QuickFingerprint(data);
            data[4001] ^= 0xFF;
            Assert.AreEqual(original, FrameFingerprint.QuickFingerprint(data), "odd bytes are not sampled");
            data[4000] ^= 0xFF;
            Assert.AreNotEqual(original, FrameFingerprint.QuickFingerprint(data));
            data = Pattern(10000);
            data[9999] ^= 0xFF;
            Assert.AreNotEqual(original, FrameFingerprint.QuickFingerprint(data), "the last byte always counts");
        }

        [Test]
        public void LengthEntersTheSeed()
        {
            Assert.AreNotEqual(FrameFingerprint.QuickFingerprint(new byte[4]), FrameFingerprint.QuickFingerprint(new byte[5]));
        }

        private static byte[] Pattern(int length)
        {
            byte[] data = new byte[length];
            for (int i = 0; i < length; i++)
            {
                data[i] = (byte)((i * 7 + 3) & 0xFF);
            }

            return data;
        }
    }

    [TestFixture]
    public class ResizeTests
    {
        [TestCase(1920, 1080, 3840, 2160, 1920, 1080)] // SHARP 0: a full-HD screen keeps its size
        [TestCase(5120, 1440, 1366, 768, 1366, 384)]   // FAST 3, two monitors side by side
        [TestCase(3840, 2160, 2560, 1440, 2560, 1440)]
        [TestCase(1366, 768, 1920, 1080, 1366, 768)]   // never enlarged
        [TestCase(2000, 1001, 1000, 1000, 1000, 500)]  // 500.5 rounds to even
        [TestCase(2000, 1003, 1000, 1000, 1000, 502)]  // 501.5 rounds to even
        [TestCase(10000, 1, 100, 100, 100, 1)]         // at least one pixel
        public void TargetSize(int width, int height, int maxWidth, int maxHeight, int expectedWidth, int expectedHeight)
        {
            Assert.AreEqual(new Size(expectedWidth, expectedHeight), ScreenCapture.TargetSize(width, height, maxWidth, maxHeight));
        }

        [Test]
        public void EncodesADecodableJpegOfTheTargetSize()
        {
            using (Bitmap bitmap = Gradient(640, 360))
            {
                byte[] full = ScreenCapture.EncodeBitmap(bitmap, 3840, 2160, 92);
                byte[] small = ScreenCapture.EncodeBitmap(bitmap, 320, 320, 92);
                Assert.AreEqual(new Size(640, 360), Decode(full));
                Assert.AreEqual(new Size(320, 180), Decode(small));
                Assert.AreEqual(0xFF, full[0]);
                Assert.AreEqual(0xD8, full[1]);
            }
        }

        [Test]
        public void QualityReachesTheEncoder()
        {
            using (Bitmap bitmap = Gradient(640, 360))
            {
                byte[] high = ScreenCapture.EncodeBitmap(bitmap, 3840, 2160, 95);
                byte[] low = ScreenCapture.EncodeBitmap(bitmap, 3840, 2160, 20);
                Assert.Less(low.Length, high.Length);
            }
        }

        [Test]
        public void ZeroWidthScreenIsRefused()
        {
            InvalidOperationException ex = Assert.Throws<InvalidOperationException>(
                delegate { ScreenCapture.CaptureJpeg(new Rectangle(0, 0, 0, 1080), 3840, 2160, 92); });
            Assert.AreEqual("캡처할 화면을 찾지 못했습니다.", ex.Message);
        }

        [Test]
        public void NoDisplayUnderMonoIsAFailureNotACrash()
        {
            if (Environment.OSVersion.Platform != PlatformID.Unix)
            {
                Assert.Ignore("only Mono on X11 needs a display");
            }

            string saved = Environment.GetEnvironmentVariable("DISPLAY");
            Environment.SetEnvironmentVariable("DISPLAY", null);
            try
            {
                InvalidOperationException ex = Assert.Throws<InvalidOperationException>(
                    delegate { ScreenCapture.CaptureJpeg(new Rectangle(0, 0, 640, 480), 3840, 2160, 92); });
                Assert.AreEqual("캡처할 화면을 찾지 못했습니다.", ex.Message);
            }
            finally
            {
                Environment.SetEnvironmentVariable("DISPLAY", saved);
            }
        }

        internal static Bitmap Gradient(int width, int height)
        {
            Bitmap bitmap = new Bitmap(width, height, PixelFormat.Format24bppRgb);
            using (Graphics g = Graphics.FromImage(bitmap))
            {
                for (int x = 0; x < width; x += 8)
                {
                    using (Brush brush = new SolidBrush(Color.FromArgb((x * 3) % 256, (x * 7) % 256, (x * 11) % 256)))
                    {
                        g.FillRectangle(brush, x, 0, 8, height);
                    }
                }

                g.DrawString("원격 지원 KAVELO 0123456789", new Font(FontFamily.GenericSansSerif, 14), Brushes.White, 10, 10);
            }

            return bitmap;
        }

        private static Size Decode(byte[] jpeg)
        {
            using (MemoryStream stream = new MemoryStream(jpeg))
            using (Image image = Image.FromStream(stream))
            {
                Assert.AreEqual(ImageFormat.Jpeg.Guid, image.RawFormat.Guid);
                return image.Size;
            }
        }
    }

    [TestFixture]
    public class EncodingLadderTests
    {
        private const string TooLarge = "화면 프레임이 3MB를 초과했습니다. 잠시 후 다시 시도합니다.";

        // Each row: the sizes the fake encoder returns at steps 1..5, and how many steps run.
        [TestCase(new[] { 3650000 }, 1)]
        [TestCase(new[] { 3650001, 3650000 }, 2)]
        [TestCase(new[] { 3650001, 3650001, 3650000 }, 3)]
        [TestCase(new[] { 3650001, 3650001, 3650001, 3650000 }, 4)]
        [TestCase(new[] { 3650001, 3650001, 3650001, 3650001, 3900000 }, 5)]
        [TestCase(new[] { 3650001, 3650001, 3650001, 3650001, 3650001 }, 5)]
        public void FirstFittingStepIsTheFrame(int[] sizes, int steps)
        {
            List<string> calls = new List<string>();
            byte[] frame = ScreenCapture.EncodeLadder(Fake(sizes, calls), 1600, 1000, 68);
            Assert.AreEqual(sizes[steps - 1], frame.Length);
            Assert.AreEqual(steps, calls.Count);
        }

        [Test]
        public void StepsUseTheirOwnSizesAndQualities()
        {
            List<string> calls = new List<string>();
            int[] sizes = { 4000000, 4000000, 4000000, 4000000, 100 };
            ScreenCapture.EncodeLadder(Fake(sizes, calls), 1600, 1000, 68);
            CollectionAssert.AreEqual(
                new[] { "1600x1000@68", "1600x1000@88", "3840x2160@84", "3200x1800@80", "2560x1440@74" },
                calls);
        }

        [Test]
        public void OneByteOverTheCeilingFailsThePass()
        {
            int[] sizes = { 3900001, 3900001, 3900001, 3900001, 3900001 };
            InvalidOperationException ex = Assert.Throws<InvalidOperationException>(
                delegate { ScreenCapture.EncodeLadder(Fake(sizes, new List<string>()), 3840, 2160, 92); });
            Assert.AreEqual(TooLarge, ex.Message);
        }

        private static ScreenCapture.FrameEncoder Fake(int[] sizes, List<string> calls)
        {
            return delegate(int width, int height, long quality)
            {
                calls.Add(width + "x" + height + "@" + quality);
                return new byte[sizes[calls.Count - 1]];
            };
        }
    }

    [TestFixture]
    public class CaptureRulesTests
    {
        private static readonly DateTime Sent = new DateTime(2026, 3, 1, 9, 15, 2, DateTimeKind.Utc);

        [TestCase(7UL, 7UL, 0, false, Description = "first frame of a session")]
        [TestCase(7UL, 7UL, 1, true)]
        [TestCase(7UL, 7UL, 1399, true)]
        [TestCase(7UL, 7UL, 1400, false, Description = "still screen is sent again")]
        [TestCase(8UL, 7UL, 100, false, Description = "changed screen")]
        [TestCase(7UL, 7UL, -5000, false, Description = "clock set back")]
        public void UnchangedFrame(ulong fingerprint, ulong last, int gapMs, bool unchanged)
        {
            DateTime lastSent = gapMs == 0 ? DateTime.MinValue : Sent;
            DateTime captured = Sent.AddMilliseconds(gapMs);
            Assert.AreEqual(unchanged, CaptureRules.IsUnchanged(fingerprint, last, lastSent, captured));
        }

        // profile, streak, elapsed ms, bytes, uploaded -> profile, streak
        [TestCase(1, 0, 901, 1000, true, 2, 0)]
        [TestCase(1, 9, 100, 3000001, true, 2, 0)]
        [TestCase(3, 5, 2000, 1000, true, 3, 0)]      // never above 3
        [TestCase(1, 5, 900, 3000000, true, 1, 4)]    // at the limits: neither fast nor slow
        [TestCase(1, 16, 519, 2199999, true, 1, 17)]
        [TestCase(1, 17, 519, 2199999, true, 0, 0)]   // the 18th fast upload improves
        [TestCase(0, 17, 100, 1000, true, 0, 18)]     // never below 0
        [TestCase(2, 0, 520, 1000, true, 2, 0)]       // streak not below 0
        [TestCase(2, 6, 100, 1000, false, 2, 6)]      // unchanged frame: nothing moves
        [TestCase(2, 6, 0, 1000, true, 2, 7)]
        public void Adapt(int profile, int streak, long elapsed, long bytes, bool uploaded, int expectedProfile, int expectedStreak)
        {
            int newProfile;
            int newStreak;
            CaptureRules.Adapt(profile, streak, elapsed, bytes, uploaded, out newProfile, out newStreak);
            Assert.AreEqual(expectedProfile, newProfile, "profile");
            Assert.AreEqual(expectedStreak, newStreak, "streak");
        }

        [Test]
        public void EighteenFastUploadsLowerTheProfileByOne()
        {
            int profile = 3;
            int streak = 0;
            for (int pass = 1; pass <= 17; pass++)
            {
                CaptureRules.Adapt(profile, streak, 200, 500000, true, out profile, out streak);
                Assert.AreEqual(3, profile);
            }

            CaptureRules.Adapt(profile, streak, 200, 500000, true, out profile, out streak);
            Assert.AreEqual(2, profile);
            Assert.AreEqual(0, streak);
        }

        [TestCase(0, 1)]
        [TestCase(3, 3)]
        public void FailureRaisesTheProfile(int profile, int expected)
        {
            int newProfile;
            int newStreak;
            CaptureRules.AfterFailure(profile, out newProfile, out newStreak);
            Assert.AreEqual(expected, newProfile);
            Assert.AreEqual(0, newStreak);
        }

        [TestCase(true, 0, "화면 변화 없음 · 연결 유지")]
        [TestCase(false, 0, "HD 원본 화면 전송 중 · 1.5 MB")]
        [TestCase(false, 1, "자동 화질 2 화면 전송 중 · 1.5 MB")]
        [TestCase(false, 3, "자동 화질 4 화면 전송 중 · 1.5 MB")]
        public void ChannelText(bool unchanged, int profile, string expected)
        {
            Assert.AreEqual(expected, CaptureRules.ChannelText(unchanged, profile, "1.5 MB"));
        }

        [TestCase(280, 100, 180)]
        [TestCase(280, 270, 20)]
        [TestCase(130, 5000, 20)]
        public void GapAfterPass(int interval, long elapsed, int expected)
        {
            Assert.AreEqual(expected, CaptureRules.GapAfterPass(interval, elapsed));
        }
    }
}
