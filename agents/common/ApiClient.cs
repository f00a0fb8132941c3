namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.Globalization;
    using System.IO;
    using System.Net;
    using System.Net.Cache;
    using System.Text;
    using System.Web.Script.Serialization;

    /// <summary>A failed server call: HTTP status (0 without a response), error code, Korean message.</summary>
    public class ApiException : Exception
    {
        private readonly int _statusCode;
        private readonly string _errorCode;

        public ApiException(int statusCode, string errorCode, string message)
            : base(message)
        {
            _statusCode = statusCode;
            _errorCode = errorCode ?? string.Empty;
        }

        public ApiException(int statusCode, string errorCode, string message, Exception inner)
            : base(message, inner)
        {
            _statusCode = statusCode;
            _errorCode = errorCode ?? string.Empty;
        }

        public int StatusCode
        {
            get { return _statusCode; }
        }

        public string ErrorCode
        {
            get { return _errorCode; }
        }
    }

    /// <summary>The agents' HTTP client: JSON calls plus the three raw-byte calls.</summary>
    public class ApiClient
    {
        public const int DefaultTimeoutMs = 20000;
        public const int FileTimeoutMs = 120000;
        private const int CopyBlockBytes = 131072;
        private const string DownloadFailedMessage = "파일을 내려받지 못했습니다.";

        private readonly string _baseUrl;

        // User-Agent and the network message come from the agent's own AgentInfo.
        public ApiClient(string baseUrl)
        {
            _baseUrl = NormalizeBaseUrl(baseUrl);
        }

        protected string NormalizedBaseUrl
        {
            get { return _baseUrl; }
        }

        public static string NormalizeBaseUrl(string baseUrl)
        {
            if (baseUrl == null || baseUrl.Trim().Length == 0)
            {
                throw new ArgumentException("서버 주소가 필요합니다.");
            }
            Uri uri;
            if (!Uri.TryCreate(baseUrl.Trim(), UriKind.Absolute, out uri)
                || (uri.Scheme != Uri.UriSchemeHttp && uri.Scheme != Uri.UriSchemeHttps))
            {
                throw new ArgumentException("서버 주소는 http:// 또는 https://로 시작해야 합니다.");
            }
            return uri.GetLeftPart(UriPartial.Authority).TrimEnd('/');
        }

        public string UrlFor(string path)
        {
            if (string.IsNullOrEmpty(path))
            {
                path = "/";
            }
            else if (path[0] != '/')
            {
                path = "/" + path;
            }
            return _baseUrl + path;
        }

        public virtual Dictionary<string, object> SendJson(string method, string path, Dictionary<string, object> body, string bearerToken)
        {
            HttpWebRequest request = CreateRequest(method, path, bearerToken, DefaultTimeoutMs);
            request.Accept = "application/json";
            try
            {
                if (body != null)
                {
                    byte[] bytes = new UTF8Encoding(false).GetBytes(JsonValue.Serialize(body));
                    request.ContentType = "application/json; charset=utf-8";
                    request.ContentLength = bytes.Length;
                    using (Stream stream = request.GetRequestStream())
                    {
                        stream.Write(bytes, 0, bytes.Length);
                    }
                }
                return ReadJsonResponse(request);
            }
            catch (WebException ex)
            {
                throw Translate(ex);
            }
        }

        public virtual void UploadFrame(string path, byte[] jpeg, string bearerToken, int left, int top, int width, int height, DateTime capturedAtUtc)
        {
            HttpWebRequest request = CreateRequest("PUT", path, bearerToken, DefaultTimeoutMs);
            // Large HD frames over slow shop uplinks need far more than the default.
            request.Timeout = 45000;
            request.ReadWriteTimeout = 45000;
            request.ContentType = "image/jpeg";
            request.Accept = "application/json";
            request.Headers["X-KAVELO-Screen-Left"] = left.ToString(CultureInfo.InvariantCulture);
            request.Headers["X-KAVELO-Screen-Top"] = top.ToString(CultureInfo.InvariantCulture);
            request.Headers["X-KAVELO-Screen-Width"] = width.ToString(CultureInfo.InvariantCulture);
            request.Headers["X-KAVELO-Screen-Height"] = height.ToString(CultureInfo.InvariantCulture);
            request.Headers["X-KAVELO-Captured-At"] = FormatCaptureTime(capturedAtUtc);
            try
            {
                byte[] data = jpeg ?? new byte[0];
                request.ContentLength = data.Length;
                using (Stream stream = request.GetRequestStream())
                {
                    stream.Write(data, 0, data.Length);
                }
                ReadJsonResponse(request);
            }
            catch (WebException ex)
            {
                throw Translate(ex);
            }
        }

        public static string FormatCaptureTime(DateTime capturedAtUtc)
        {
            DateTime utc = capturedAtUtc.Kind == DateTimeKind.Local ? capturedAtUtc.ToUniversalTime() : capturedAtUtc;
            return utc.ToString("yyyy-MM-dd'T'HH:mm:ss.fffffff'Z'", CultureInfo.InvariantCulture);
        }

        public virtual Dictionary<string, object> UploadFile(string path, string localPath, string bearerToken)
        {
            HttpWebRequest request = CreateRequest("PUT", path, bearerToken, FileTimeoutMs);
            request.ContentType = "application/octet-stream";
            request.Accept = "application/json";
            try
            {
                using (FileStream file = new FileStream(localPath, FileMode.Open, FileAccess.Read, FileShare.Read, CopyBlockBytes))
                {
                    request.ContentLength = file.Length;
                    using (Stream stream = request.GetRequestStream())
                    {
                        CopyBlocks(file, stream);
                    }
                }
                return ReadJsonResponse(request);
            }
            catch (WebException ex)
            {
                throw Translate(ex);
            }
        }

        public virtual void DownloadFile(string path, string outputPath, string bearerToken)
        {
            HttpWebRequest request = CreateRequest("GET", path, bearerToken, FileTimeoutMs);
            HttpWebResponse response = null;
            try
            {
                response = (HttpWebResponse)request.GetResponse();
                using (Stream body = response.GetResponseStream())
                using (FileStream file = new FileStream(outputPath, FileMode.Create, FileAccess.Write, FileShare.None, CopyBlockBytes))
                {
                    CopyBlocks(body, file);
                }
            }
            catch (WebException ex)
            {
                HttpWebResponse failed = ex.Response as HttpWebResponse;
                if (failed == null)
                {
                    throw new ApiException(0, "FILE_DOWNLOAD_FAILED", DownloadFailedMessage, ex);
                }
                using (failed)
                {
                    string text = ReadText(failed);
                    throw new ApiException((int)failed.StatusCode, "FILE_DOWNLOAD_FAILED",
                        text.Trim().Length == 0 ? DownloadFailedMessage : text, ex);
                }
            }
            finally
            {
                if (response != null)
                {
                    response.Close();
                }
            }
        }

        private HttpWebRequest CreateRequest(string method, string path, string bearerToken, int timeoutMs)
        {
            HttpWebRequest request = (HttpWebRequest)WebRequest.Create(UrlFor(path));
            request.Method = method;
            request.UserAgent = AgentInfo.UserAgent;
            request.Timeout = timeoutMs;
            request.ReadWriteTimeout = timeoutMs;
            request.KeepAlive = true;
            request.Pipelined = false;
            request.AutomaticDecompression = DecompressionMethods.GZip | DecompressionMethods.Deflate;
            request.CachePolicy = new RequestCachePolicy(RequestCacheLevel.NoCacheNoStore);
            request.ServicePoint.ConnectionLeaseTimeout = 60000;
            request.ServicePoint.MaxIdleTime = 30000;
            if (!string.IsNullOrEmpty(bearerToken))
            {
                request.Headers[HttpRequestHeader.Authorization] = "Bearer " + bearerToken;
            }
            return request;
        }

        private static Dictionary<string, object> ReadJsonResponse(HttpWebRequest request)
        {
            using (HttpWebResponse response = (HttpWebResponse)request.GetResponse())
            {
                string text = ReadText(response);
                if (text.Trim().Length == 0)
                {
                    return new Dictionary<string, object>();
                }
                return JsonValue.AsDictionary(JsonValue.Parse(text));
            }
        }

        private Exception Translate(WebException ex)
        {
            HttpWebResponse response = ex.Response as HttpWebResponse;
            if (response == null)
            {
                return new ApiException(0, "NETWORK_ERROR", AgentInfo.NetworkErrorMessage, ex);
            }
            using (response)
            {
                int status = (int)response.StatusCode;
                Dictionary<string, object> body;
                try
                {
                    body = JsonValue.AsDictionary(JsonValue.Parse(ReadText(response)));
                }
                catch (Exception)
                {
                    body = new Dictionary<string, object>();
                }
                Dictionary<string, object> error = JsonValue.GetDictionary(body, "error");
                string message = JsonValue.GetString(error, "message");
                if (message.Trim().Length == 0)
                {
                    message = "서버 요청에 실패했습니다. (" + status.ToString(CultureInfo.InvariantCulture) + ")";
                }
                return new ApiException(status, JsonValue.GetString(error, "code"), message, ex);
            }
        }

        private static string ReadText(HttpWebResponse response)
        {
            // The server's declared charset is not trusted: its bodies are always UTF-8.
            using (Stream stream = response.GetResponseStream())
            using (StreamReader reader = new StreamReader(stream, new UTF8Encoding(false), true))
            {
                return reader.ReadToEnd();
            }
        }

        private static void CopyBlocks(Stream from, Stream to)
        {
            byte[] buffer = new byte[CopyBlockBytes];
            int read;
            while ((read = from.Read(buffer, 0, buffer.Length)) > 0)
            {
                to.Write(buffer, 0, read);
            }
        }
    }
}
