namespace KaveloRemote.Tests
{
    using System;
    using System.Collections.Generic;
    using System.IO;
    using System.Text;
    using KaveloRemote.AgentCore;
    using NUnit.Framework;

    [TestFixture]
    public class ApiClientTests
    {
        private TestHttpServer _server;

        [SetUp]
        public void StartServer()
        {
            _server = new TestHttpServer();
        }

        [TearDown]
        public void StopServer()
        {
            _server.Dispose();
        }

        [TestCase("https://remote.example/some/path?x=1#frag", "https://remote.example")]
        [TestCase("  http://remote.example:8080/  ", "http://remote.example:8080")]
        [TestCase("https://remote.example:443/", "https://remote.example")]
        [TestCase("https://REMOTE.example///", "https://remote.example")]
        [TestCase("http://user:pw@remote.example:81/a", "http://user:pw@remote.example:81")]
        public void BaseUrlIsCutBackToSchemeAndAuthority(string given, string expected)
        {
            Assert.AreEqual(expected + "/api/x", new ApiClient(given).UrlFor("/api/x"));
        }

        [TestCase(null, "서버 주소가 필요합니다.")]
        [TestCase("", "서버 주소가 필요합니다.")]
        [TestCase("   ", "서버 주소가 필요합니다.")]
        [TestCase("remote.example", "서버 주소는 http:// 또는 https://로 시작해야 합니다.")]
        [TestCase("ftp://remote.example", "서버 주소는 http:// 또는 https://로 시작해야 합니다.")]
        [TestCase("/api/customer", "서버 주소는 http:// 또는 https://로 시작해야 합니다.")]
        public void UnusableBaseUrlIsRefused(string given, string message)
        {
            ArgumentException error = Assert.Throws<ArgumentException>(delegate { new ApiClient(given); });
            Assert.AreEqual(message, error.Message);
        }

        [TestCase("", "/")]
        [TestCase(null, "/")]
        [TestCase("api/customer/join", "/api/customer/join")]
        [TestCase("/api/customer/remote/commands?after=3&wait=8000", "/api/customer/remote/commands?after=3&wait=8000")]
        public void PathRulesReachTheServer(string path, string expected)
        {
            new ApiClient(_server.BaseUrl + "/ignored/base").SendJson("GET", path, null, null);
            Assert.AreEqual(expected, _server.Last.PathAndQuery);
        }

        [TestCase("tok-123", "Bearer tok-123")]
        [TestCase("", null)]
        [TestCase(null, null)]
        public void AuthorizationOnlyWithToken(string token, string expected)
        {
            new ApiClient(_server.BaseUrl).SendJson("POST", "/api/customer/pause", new Dictionary<string, object>(), token);
            Assert.AreEqual(expected, _server.Last.Headers["Authorization"]);
        }

        [Test]
        public void JsonCallSendsUtf8BodyWithJsonHeaders()
        {
            Dictionary<string, object> body = new Dictionary<string, object>();
            body["code"] = "123456";
            body["customerLabel"] = "계산대 POS";
            body["approve"] = true;
            new ApiClient(_server.BaseUrl).SendJson("POST", "/api/customer/join", body, null);
            TestHttpServer.Request request = _server.Last;
            Assert.AreEqual("POST", request.Method);
            Assert.AreEqual("application/json; charset=utf-8", request.Headers["Content-Type"]);
            Assert.AreEqual("application/json", request.Headers["Accept"]);
            Assert.AreEqual("KaveloRemote-CustomerAgent/0.5.10.17", request.Headers["User-Agent"]);
            Assert.AreEqual(request.Body.Length.ToString(), request.Headers["Content-Length"]);
            Assert.AreEqual("{\"code\":\"123456\",\"customerLabel\":\"계산대 POS\",\"approve\":true}", request.BodyText);
            Assert.AreNotEqual(0xEF, request.Body[0], "no byte-order mark");
        }

        [Test]
        public void EmptyDictionarySendsBracesAndGetSendsNoContentType()
        {
            ApiClient client = new ApiClient(_server.BaseUrl);
            client.SendJson("POST", "/api/customer/end", new Dictionary<string, object>(), "t");
            Assert.AreEqual("{}", _server.Last.BodyText);
            client.SendJson("GET", "/api/customer/file-transfers", null, "t");
            Assert.IsNull(_server.Last.Headers["Content-Type"]);
            Assert.AreEqual(0, _server.Last.Body.Length);
        }

        [TestCase("", 0)]
        [TestCase("   \r\n", 0)]
        [TestCase("[1,2,3]", 0)]
        [TestCase("\"text\"", 0)]
        [TestCase("42", 0)]
        [TestCase("{\"sessionStatus\":\"ACTIVE\",\"n\":1}", 2)]
        public void SuccessBodiesAlwaysGiveADictionary(string body, int members)
        {
            _server.Enqueue(TestHttpServer.Reply.Json(200, body));
            Dictionary<string, object> result = new ApiClient(_server.BaseUrl).SendJson("GET", "/x", null, null);
            Assert.IsNotNull(result);
            Assert.AreEqual(members, result.Count);
        }

        [Test]
        public void SuccessBodyIsUtf8WhateverTheDeclaredCharset()
        {
            TestHttpServer.Reply reply = TestHttpServer.Reply.Json(200, "{\"name\":\"김상담\"}");
            reply.ContentType = "application/json; charset=iso-8859-1";
            _server.Enqueue(reply);
            Dictionary<string, object> result = new ApiClient(_server.BaseUrl).SendJson("GET", "/x", null, null);
            Assert.AreEqual("김상담", JsonValue.GetString(result, "name"));
        }

        [Test]
        public void SuccessBodyThatIsBrokenJsonIsNotConverted()
        {
            _server.Enqueue(TestHttpServer.Reply.Json(200, "{not json"));
            Exception error = Assert.Catch(delegate { new ApiClient(_server.BaseUrl).SendJson("GET", "/x", null, null); });
            Assert.IsNotInstanceOf<ApiException>(error);
        }

        [TestCase(400, "{\"error\":{\"code\":\"INVALID_CODE\",\"message\":\"접속번호가 올바르지 않습니다.\"}}", "INVALID_CODE", "접속번호가 올바르지 않습니다.")]
        [TestCase(409, "{\"error\":{\"code\":\"CODE_USED\"}}", "CODE_USED", "서버 요청에 실패했습니다. (409)")]
        [TestCase(410, "{\"error\":{\"code\":\"SESSION_ENDED\",\"message\":\"   \"}}", "SESSION_ENDED", "서버 요청에 실패했습니다. (410)")]
        [TestCase(502, "<html><body>Bad gateway</body></html>", "", "서버 요청에 실패했습니다. (502)")]
        [TestCase(500, "", "", "서버 요청에 실패했습니다. (500)")]
        [TestCase(403, "{\"message\":\"top-level only\"}", "", "서버 요청에 실패했습니다. (403)")]
        [TestCase(401, "[\"error\"]", "", "서버 요청에 실패했습니다. (401)")]
        public void ErrorStatusBecomesApiException(int status, string body, string code, string message)
        {
            _server.Enqueue(TestHttpServer.Reply.Json(status, body));
            ApiException error = Assert.Throws<ApiException>(delegate
            {
                new ApiClient(_server.BaseUrl).SendJson("POST", "/api/customer/join", new Dictionary<string, object>(), null);
            });
            Assert.AreEqual(status, error.StatusCode);
            Assert.AreEqual(code, error.ErrorCode);
            Assert.AreEqual(message, error.Message);
        }

        [Test]
        public void RefusedConnectionIsANetworkError()
        {
            string refused = "http://127.0.0.1:" + TestHttpServer.FreePort();
            ApiException error = Assert.Throws<ApiException>(delegate
            {
                new ApiClient(refused).SendJson("POST", "/api/customer/join", new Dictionary<string, object>(), null);
            });
            Assert.AreEqual(0, error.StatusCode);
            Assert.AreEqual("NETWORK_ERROR", error.ErrorCode);
            Assert.AreEqual("원격지원 서버에 연결하지 못했습니다. 서버 주소와 네트워크를 확인해 주세요.", error.Message);
        }

        [TestCase("https://remote.example\r\n", "https://remote.example")]
        [TestCase("\uFEFF  http://127.0.0.1:8080 \n\n", "http://127.0.0.1:8080")]
        [TestCase("  \n", null)]
        [TestCase(null, null)]
        public void ServerUrlFileBesideTheAgent(string content, string expected)
        {
            string folder = Path.Combine(Path.GetTempPath(), Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(folder);
            try
            {
                if (content != null)
                {
                    File.WriteAllText(Path.Combine(folder, "server-url.txt"), content, new UTF8Encoding(false));
                }
                Assert.AreEqual(expected ?? BuildSettings.OfficialBaseUrl, KaveloRemoteCustomerAgent.SupportForm.ReadServerUrlFrom(folder));
                StringAssert.StartsWith("https://", BuildSettings.OfficialBaseUrl);
            }
            finally
            {
                Directory.Delete(folder, true);
            }
        }

        [Test]
        public void FrameUploadWireForm()
        {
            byte[] jpeg = new byte[70000];
            new Random(7).NextBytes(jpeg);
            DateTime captured = new DateTime(2025, 3, 1, 9, 15, 2, DateTimeKind.Utc).AddTicks(1234567);
            new ApiClient(_server.BaseUrl).UploadFrame("/api/customer/remote/frame", jpeg, "tok", -1920, 0, 3840, 1080, captured);
            TestHttpServer.Request request = _server.Last;
            Assert.AreEqual("PUT", request.Method);
            Assert.AreEqual("/api/customer/remote/frame", request.PathAndQuery);
            Assert.AreEqual("image/jpeg", request.Headers["Content-Type"]);
            Assert.AreEqual("application/json", request.Headers["Accept"]);
            Assert.AreEqual("Bearer tok", request.Headers["Authorization"]);
            Assert.AreEqual("-1920", request.Headers["X-KAVELO-Screen-Left"]);
            Assert.AreEqual("0", request.Headers["X-KAVELO-Screen-Top"]);
            Assert.AreEqual("3840", request.Headers["X-KAVELO-Screen-Width"]);
            Assert.AreEqual("1080", request.Headers["X-KAVELO-Screen-Height"]);
            Assert.AreEqual("2025-03-01T09:15:02.1234567Z", request.Headers["X-KAVELO-Captured-At"]);
            CollectionAssert.AreEqual(jpeg, request.Body);
        }

        [Test]
        public void FrameRefusedWhilePausedCarriesTheCode()
        {
            _server.Enqueue(TestHttpServer.Reply.Json(409, "{\"error\":{\"code\":\"CONTROL_PAUSED\",\"message\":\"일시중지\"}}"));
            ApiException error = Assert.Throws<ApiException>(delegate
            {
                new ApiClient(_server.BaseUrl).UploadFrame("/api/customer/remote/frame", new byte[] { 1 }, "t", 0, 0, 1, 1, DateTime.UtcNow);
            });
            Assert.AreEqual("CONTROL_PAUSED", error.ErrorCode);
        }

        [Test]
        public void FileUploadStreamsTheFile()
        {
            string path = Path.GetTempFileName();
            try
            {
                byte[] content = new byte[300000];
                new Random(3).NextBytes(content);
                File.WriteAllBytes(path, content);
                _server.Enqueue(TestHttpServer.Reply.Json(200, "{\"transfer\":{\"id\":\"t1\"}}"));
                Dictionary<string, object> result = new ApiClient(_server.BaseUrl).UploadFile("/api/customer/file-transfers/t1/content", path, "tok");
                TestHttpServer.Request request = _server.Last;
                Assert.AreEqual("PUT", request.Method);
                Assert.AreEqual("application/octet-stream", request.Headers["Content-Type"]);
                Assert.AreEqual("application/json", request.Headers["Accept"]);
                Assert.AreEqual("300000", request.Headers["Content-Length"]);
                CollectionAssert.AreEqual(content, request.Body);
                Assert.AreEqual("t1", JsonValue.GetString(JsonValue.GetDictionary(result, "transfer"), "id"));
            }
            finally
            {
                File.Delete(path);
            }
        }

        [Test]
        public void DownloadReplacesTheOutputFile()
        {
            string path = Path.GetTempFileName();
            try
            {
                File.WriteAllBytes(path, new byte[500000]);
                byte[] content = new byte[200000];
                new Random(5).NextBytes(content);
                TestHttpServer.Reply reply = new TestHttpServer.Reply();
                reply.ContentType = "application/octet-stream";
                reply.Body = content;
                _server.Enqueue(reply);
                new ApiClient(_server.BaseUrl).DownloadFile("/api/customer/file-transfers/f1/download", path, "tok");
                CollectionAssert.AreEqual(content, File.ReadAllBytes(path));
                Assert.AreEqual("GET", _server.Last.Method);
                Assert.IsNull(_server.Last.Headers["Accept"]);
                Assert.AreEqual("Bearer tok", _server.Last.Headers["Authorization"]);
            }
            finally
            {
                File.Delete(path);
            }
        }

        [TestCase(404, "{\"error\":{\"code\":\"NOT_FOUND\",\"message\":\"없음\"}}", "{\"error\":{\"code\":\"NOT_FOUND\",\"message\":\"없음\"}}")]
        [TestCase(500, "  ", "파일을 내려받지 못했습니다.")]
        public void FailedDownloadShowsTheRawBody(int status, string body, string message)
        {
            string path = Path.Combine(Path.GetTempPath(), Guid.NewGuid().ToString("N"));
            _server.Enqueue(TestHttpServer.Reply.Json(status, body));
            ApiException error = Assert.Throws<ApiException>(delegate
            {
                new ApiClient(_server.BaseUrl).DownloadFile("/d", path, "tok");
            });
            Assert.AreEqual(status, error.StatusCode);
            Assert.AreEqual("FILE_DOWNLOAD_FAILED", error.ErrorCode);
            Assert.AreEqual(message, error.Message);
            File.Delete(path);
        }

        [Test]
        public void DownloadWithoutResponse()
        {
            string path = Path.Combine(Path.GetTempPath(), Guid.NewGuid().ToString("N"));
            ApiException error = Assert.Throws<ApiException>(delegate
            {
                new ApiClient("http://127.0.0.1:" + TestHttpServer.FreePort()).DownloadFile("/d", path, "tok");
            });
            Assert.AreEqual(0, error.StatusCode);
            Assert.AreEqual("FILE_DOWNLOAD_FAILED", error.ErrorCode);
            Assert.AreEqual("파일을 내려받지 못했습니다.", error.Message);
        }
    }
}
