namespace KaveloRemote.Tests
{
    using System;
    using System.Collections.Generic;
    using System.IO;
    using System.Net;
    using System.Net.Sockets;
    using System.Text;
    using System.Threading;

    /// <summary>A scripted local HTTP server: records each request and answers with the next reply.</summary>
    public sealed class TestHttpServer : IDisposable
    {
        public sealed class Reply
        {
            public int Status = 200;
            public string ContentType = "application/json; charset=utf-8";
            public byte[] Body = new byte[0];

            public static Reply Json(int status, string text)
            {
                Reply reply = new Reply();
                reply.Status = status;
                reply.Body = Encoding.UTF8.GetBytes(text);
                return reply;
            }
        }

        public sealed class Request
        {
            public string Method;
            public string PathAndQuery;
            public WebHeaderCollection Headers = new WebHeaderCollection();
            public byte[] Body;

            public string BodyText
            {
                get { return Encoding.UTF8.GetString(Body); }
            }
        }

        private readonly HttpListener _listener = new HttpListener();
        private readonly Queue<Reply> _replies = new Queue<Reply>();
        private readonly List<Request> _requests = new List<Request>();
        private readonly Thread _thread;
        private Func<Request, Reply> _handler;

        public TestHttpServer()
        {
            Port = FreePort();
            BaseUrl = "http://127.0.0.1:" + Port;
            _listener.Prefixes.Add(BaseUrl + "/");
            _listener.Start();
            _thread = new Thread(Serve);
            _thread.IsBackground = true;
            _thread.Start();
        }

        public int Port { get; private set; }

        public string BaseUrl { get; private set; }

        public static int FreePort()
        {
            TcpListener probe = new TcpListener(IPAddress.Loopback, 0);
            probe.Start();
            int port = ((IPEndPoint)probe.LocalEndpoint).Port;
            probe.Stop();
            return port;
        }

        public void Enqueue(Reply reply)
        {
            lock (_replies)
            {
                _replies.Enqueue(reply);
            }
        }

        /// <summary>Answers every request through the handler instead of the queue.</summary>
        public void Handle(Func<Request, Reply> handler)
        {
            lock (_replies)
            {
                _handler = handler;
            }
        }

        public List<Request> Requests
        {
            get
            {
                lock (_requests)
                {
                    return new List<Request>(_requests);
                }
            }
        }

        public Request Last
        {
            get
            {
                List<Request> all = Requests;
                return all.Count == 0 ? null : all[all.Count - 1];
            }
        }

        private void Serve()
        {
            while (_listener.IsListening)
            {
                HttpListenerContext context;
                try
                {
                    context = _listener.GetContext();
                }
                catch (Exception)
                {
                    return;
                }
                try
                {
                    Request request = new Request();
                    request.Method = context.Request.HttpMethod;
                    request.PathAndQuery = context.Request.Url.PathAndQuery;
                    foreach (string name in context.Request.Headers.AllKeys)
                    {
                        request.Headers[name] = context.Request.Headers[name];
                    }
                    using (MemoryStream body = new MemoryStream())
                    {
                        context.Request.InputStream.CopyTo(body);
                        request.Body = body.ToArray();
                    }
                    lock (_requests)
                    {
                        _requests.Add(request);
                    }
                    Reply reply;
                    lock (_replies)
                    {
                        reply = _handler != null ? _handler(request)
                            : (_replies.Count > 0 ? _replies.Dequeue() : Reply.Json(200, "{}"));
                    }
                    context.Response.StatusCode = reply.Status;
                    if (reply.ContentType != null)
                    {
                        context.Response.ContentType = reply.ContentType;
                    }
                    context.Response.ContentLength64 = reply.Body.Length;
                    context.Response.OutputStream.Write(reply.Body, 0, reply.Body.Length);
                    context.Response.Close();
                }
                catch (Exception)
                {
                    try
                    {
                        context.Response.Abort();
                    }
                    catch (Exception)
                    {
                    }
                }
            }
        }

        public void Dispose()
        {
            try
            {
                _listener.Stop();
                _listener.Close();
            }
            catch (Exception)
            {
            }
        }
    }
}
