namespace KaveloRemote.AgentCore
{
    using System;
    using System.Drawing;
    using System.Drawing.Drawing2D;
    using System.Drawing.Imaging;
    using System.IO;

    // One frame of the whole virtual screen as JPEG, small enough for the server to take.
    public static class ScreenCapture
    {
        public const int MaxFrameBytes = 3650000;
        public const int FrameCeilingBytes = 3900000;
        public const string NoScreenMessage = "캡처할 화면을 찾지 못했습니다.";
        public const string FrameTooLargeMessage = "화면 프레임이 3MB를 초과했습니다. 잠시 후 다시 시도합니다.";

        public delegate byte[] FrameEncoder(int maxWidth, int maxHeight, long quality);

        private static readonly object CodecSync = new object();
        private static bool _codecLooked;
        private static ImageCodecInfo _jpegCodec;

        public static byte[] CaptureJpeg(Rectangle screen, int maxWidth, int maxHeight, long quality)
        {
            if (screen.Width <= 0 || screen.Height <= 0)
            {
                throw new InvalidOperationException(NoScreenMessage);
            }

            using (Bitmap bitmap = CaptureBitmap(screen))
            {
                return EncodeLadder(
                    delegate(int width, int height, long stepQuality) { return EncodeProfile(bitmap, width, height, stepQuality); },
                    maxWidth,
                    maxHeight,
                    quality);
            }
        }

        public static Bitmap CaptureBitmap(Rectangle screen)
        {
            // Mono on a machine without an X display would crash the whole process in the copy.
            if (Environment.OSVersion.Platform == PlatformID.Unix && string.IsNullOrEmpty(Environment.GetEnvironmentVariable("DISPLAY")))
            {
                throw new InvalidOperationException(NoScreenMessage);
            }

            Bitmap bitmap = new Bitmap(screen.Width, screen.Height, PixelFormat.Format24bppRgb);
            try
            {
                using (Graphics graphics = Graphics.FromImage(bitmap))
                {
                    // Plain copy: no pointer, no other raster operation.
                    graphics.CopyFromScreen(screen.Left, screen.Top, 0, 0, screen.Size, CopyPixelOperation.SourceCopy);
                }

                return bitmap;
            }
            catch
            {
                bitmap.Dispose();
                throw;
            }
        }

        // Tries ever cheaper encodings until one fits. The steps do not depend on the profile,
        // so a step may ask for more than the profile did; resizing never enlarges.
        public static byte[] EncodeLadder(FrameEncoder encode, int maxWidth, int maxHeight, long quality)
        {
            byte[] jpeg = encode(maxWidth, maxHeight, quality);
            if (jpeg.Length <= MaxFrameBytes)
            {
                return jpeg;
            }

            jpeg = encode(maxWidth, maxHeight, 88);
            if (jpeg.Length <= MaxFrameBytes)
            {
                return jpeg;
            }

            jpeg = encode(3840, 2160, 84);
            if (jpeg.Length <= MaxFrameBytes)
            {
                return jpeg;
            }

            jpeg = encode(3200, 1800, 80);
            if (jpeg.Length <= MaxFrameBytes)
            {
                return jpeg;
            }

            jpeg = encode(2560, 1440, 74);
            if (jpeg.Length <= FrameCeilingBytes)
            {
                return jpeg;
            }

            throw new InvalidOperationException(FrameTooLargeMessage);
        }

        // Largest size within the bounds that keeps the aspect ratio and never enlarges.
        public static Size TargetSize(int width, int height, int maxWidth, int maxHeight)
        {
            double r = Math.Min(1.0, Math.Min((double)maxWidth / width, (double)maxHeight / height));
            int targetWidth = Math.Max(1, (int)Math.Round(width * r, MidpointRounding.ToEven));
            int targetHeight = Math.Max(1, (int)Math.Round(height * r, MidpointRounding.ToEven));
            return new Size(targetWidth, targetHeight);
        }

        public static byte[] EncodeBitmap(Bitmap bitmap, int maxWidth, int maxHeight, long quality)
        {
            return EncodeProfile(bitmap, maxWidth, maxHeight, quality);
        }

        private static byte[] EncodeProfile(Bitmap bitmap, int maxWidth, int maxHeight, long quality)
        {
            Bitmap scaled = ResizeForProfile(bitmap, maxWidth, maxHeight);
            try
            {
                using (MemoryStream stream = new MemoryStream())
                {
                    ImageCodecInfo codec = FindJpegCodec();
                    if (codec == null)
                    {
                        scaled.Save(stream, ImageFormat.Jpeg);
                    }
                    else
                    {
                        using (EncoderParameters parameters = new EncoderParameters(1))
                        {
                            parameters.Param[0] = new System.Drawing.Imaging.EncoderParameter(System.Drawing.Imaging.Encoder.Quality, quality);
                            scaled.Save(stream, codec, parameters);
                        }
                    }

                    return stream.ToArray();
                }
            }
            finally
            {
                if (!object.ReferenceEquals(scaled, bitmap))
                {
                    scaled.Dispose();
                }
            }
        }

        // Returns the captured bitmap itself when no scaling is needed: it is already 24-bit RGB,
        // and a copy of a whole screen per encoding would only cost time.
        private static Bitmap ResizeForProfile(Bitmap bitmap, int maxWidth, int maxHeight)
        {
            Size target = TargetSize(bitmap.Width, bitmap.Height, maxWidth, maxHeight);
            if (target.Width == bitmap.Width && target.Height == bitmap.Height)
            {
                if (bitmap.PixelFormat == PixelFormat.Format24bppRgb)
                {
                    return bitmap;
                }

                return bitmap.Clone(new Rectangle(0, 0, bitmap.Width, bitmap.Height), PixelFormat.Format24bppRgb);
            }

            Bitmap scaled = new Bitmap(target.Width, target.Height, PixelFormat.Format24bppRgb);
            try
            {
                using (Graphics graphics = Graphics.FromImage(scaled))
                {
                    graphics.CompositingMode = CompositingMode.SourceCopy;
                    graphics.CompositingQuality = CompositingQuality.HighQuality;
                    graphics.InterpolationMode = InterpolationMode.HighQualityBicubic;
                    graphics.SmoothingMode = SmoothingMode.HighQuality;
                    graphics.PixelOffsetMode = PixelOffsetMode.HighQuality;
                    graphics.DrawImage(bitmap, new Rectangle(0, 0, target.Width, target.Height));
                }

                return scaled;
            }
            catch
            {
                scaled.Dispose();
                throw;
            }
        }

        private static ImageCodecInfo FindJpegCodec()
        {
            lock (CodecSync)
            {
                if (!_codecLooked)
                {
                    foreach (ImageCodecInfo codec in ImageCodecInfo.GetImageEncoders())
                    {
                        if (codec.FormatID == ImageFormat.Jpeg.Guid)
                        {
                            _jpegCodec = codec;
                            break;
                        }
                    }

                    _codecLooked = true;
                }

                return _jpegCodec;
            }
        }
    }
}
