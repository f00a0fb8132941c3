namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.IO;
    using System.Threading;
    using System.Windows.Forms;

    public sealed partial class SessionEngine
    {
        // Kept for the life of the window: an offer is asked about once, a file fetched once.
        private readonly object _fileTransferSync = new object();
        private readonly HashSet<string> _seenTransferPrompts = new HashSet<string>(StringComparer.OrdinalIgnoreCase);
        private readonly HashSet<string> _completedDownloads = new HashSet<string>(StringComparer.OrdinalIgnoreCase);

        /// <summary>The folder received files go to; replaceable for tests.</summary>
        public Func<string> DownloadFolderReader = FileTransferUtility.DownloadFolder;

        /// <summary>Asks for the file to send the operator: a path, or null when the user cancels.</summary>
        public Func<string> CustomerFilePicker;

        partial void AddFileTransferLoop(List<SessionLoop> loops)
        {
            loops.Add(FileTransferLoop);
        }

        /// <summary>Puts every offer of the operator to the user and fetches the approved files.</summary>
        private void FileTransferLoop(CancellationToken token)
        {
            ApiClient api = _api;
            string bearer = _customerToken;
            int failures = 0;
            while (!token.IsCancellationRequested)
            {
                if (_sessionStatus != "ACTIVE" || _session == null)
                {
                    if (WaitOrStop(token, 900))
                    {
                        return;
                    }
                    continue;
                }

                int gap;
                try
                {
                    Dictionary<string, object> response = api.SendJson("GET", "/api/customer/file-transfers", null, bearer);
                    if (token.IsCancellationRequested)
                    {
                        return;
                    }

                    foreach (object item in JsonValue.GetList(response, "fileTransfers"))
                    {
                        Dictionary<string, object> transfer = JsonValue.AsDictionary(item);
                        if (JsonValue.GetString(transfer, "id").Length == 0
                            || JsonValue.GetString(transfer, "direction") != "OPERATOR_TO_CUSTOMER")
                        {
                            continue;
                        }

                        string status = JsonValue.GetString(transfer, "status");
                        if (status == "PENDING_APPROVAL")
                        {
                            HandleIncomingFileApproval(transfer);
                        }
                        else if (status == "READY" || status == "DOWNLOADED")
                        {
                            HandleIncomingFileDownload(transfer);
                        }
                    }

                    failures = 0;
                    gap = 850;
                }
                catch (Exception ex)
                {
                    // The other loops end the session; this one only stops.
                    if (token.IsCancellationRequested || IsTerminalApiError(ex))
                    {
                        return;
                    }

                    failures++;
                    gap = RetryDelay(failures, 1200, 7000);
                }

                if (WaitOrStop(token, gap))
                {
                    return;
                }
            }
        }

        /// <summary>Asks the user about one offer (No is the default answer) and sends the decision.</summary>
        public void HandleIncomingFileApproval(Dictionary<string, object> transfer)
        {
            string id = JsonValue.GetString(transfer, "id");
            lock (_fileTransferSync)
            {
                if (!_seenTransferPrompts.Add(id))
                {
                    return;
                }
            }

            try
            {
                string name = FileTransferUtility.SafeFilename(JsonValue.GetString(transfer, "filename"));
                long size = FileTransferUtility.FileSize(transfer);
                string text = "상담원이 다음 파일을 보내려고 합니다.\r\n\r\n" + name + "\r\n" + FileTransferUtility.FormatBytes(size)
                    + "\r\n\r\n받으시겠습니까?";
                DialogResult answer = _host.InvokeOnUi<DialogResult>(delegate
                {
                    return _host.ShowMessageBox(text, "KAVELO 원격 파일 받기", MessageBoxButtons.YesNo,
                        MessageBoxIcon.Question, MessageBoxDefaultButton.Button2);
                });
                bool approve = answer == DialogResult.Yes;
                Dictionary<string, object> body = new Dictionary<string, object>();
                body["approve"] = approve;
                _api.SendJson("POST", TransferPath(id, "/decision"), body, _customerToken);
                if (!approve)
                {
                    ShowActiveError("상담원 파일 수신을 거절했습니다: " + name);
                }
            }
            catch (Exception ex)
            {
                ShowActiveError("파일 수신 승인 처리 실패: " + ex.Message);
                lock (_fileTransferSync)
                {
                    _seenTransferPrompts.Remove(id);
                }
            }
        }

        /// <summary>Fetches one approved file into the download folder and checks its digest.</summary>
        public void HandleIncomingFileDownload(Dictionary<string, object> transfer)
        {
            string id = JsonValue.GetString(transfer, "id");
            lock (_fileTransferSync)
            {
                if (!_completedDownloads.Add(id))
                {
                    return;
                }
            }

            string destination = null;
            try
            {
                string name = FileTransferUtility.SafeFilename(JsonValue.GetString(transfer, "filename"));
                string expected = JsonValue.GetString(transfer, "sha256").ToLowerInvariant();
                destination = FileTransferUtility.UniqueDownloadPath(DownloadFolderReader(), name);
                _api.DownloadFile(TransferPath(id, "/download"), destination, _customerToken);
                if (!string.Equals(FileTransferUtility.Sha256File(destination), expected, StringComparison.OrdinalIgnoreCase))
                {
                    throw new InvalidDataException("파일 무결성 확인에 실패했습니다.");
                }

                string received = destination;
                _host.SafeUi(delegate
                {
                    _host.ShowMessageBox("파일을 안전하게 받았습니다.\r\n\r\n" + received, "KAVELO 원격 파일 수신",
                        MessageBoxButtons.OK, MessageBoxIcon.Information, MessageBoxDefaultButton.Button1);
                });
            }
            catch (Exception ex)
            {
                // Nothing unverified stays behind under the offered name: neither a file with a
                // wrong digest nor one that broke off half-way. The path was unused before.
                DeleteQuietly(destination);
                ShowActiveError("파일 받기 실패: " + ex.Message);
                lock (_fileTransferSync)
                {
                    _completedDownloads.Remove(id);
                }
            }
        }

        /// <summary>Lets the user pick a file for the operator, on a worker of its own.</summary>
        public void BeginCustomerFileSelection(string requestId, long maxBytes)
        {
            ApiClient api = _api;
            string bearer = _customerToken;
            Thread worker = new Thread(new ThreadStart(delegate()
            {
                SendCustomerFile(api, bearer, requestId, maxBytes);
            }));
            worker.IsBackground = true;
            worker.Name = "KAVELO file selection";
            worker.Start();
        }

        private void SendCustomerFile(ApiClient api, string bearer, string requestId, long maxBytes)
        {
            try
            {
                string path = PickCustomerFile();
                if (string.IsNullOrEmpty(path))
                {
                    return;
                }

                FileInfo file = new FileInfo(path);
                long length = file.Length;
                if (length > maxBytes)
                {
                    throw new InvalidOperationException("파일은 " + FileTransferUtility.FormatBytes(maxBytes) + " 이하만 전송할 수 있습니다.");
                }

                Dictionary<string, object> announcement = new Dictionary<string, object>();
                announcement["filename"] = file.Name;
                announcement["mimeType"] = "application/octet-stream";
                announcement["sizeBytes"] = length;
                announcement["sha256"] = FileTransferUtility.Sha256File(path);
                announcement["requestId"] = requestId ?? string.Empty;
                Dictionary<string, object> response = api.SendJson("POST", "/api/customer/file-transfers", announcement, bearer);
                string id = JsonValue.GetString(JsonValue.GetDictionary(response, "transfer"), "id");
                if (id.Length == 0)
                {
                    throw new InvalidOperationException("파일전송 요청번호를 받지 못했습니다.");
                }

                api.UploadFile(TransferPath(id, "/content"), path, bearer);
                string name = file.Name;
                _host.SafeUi(delegate
                {
                    _host.ShowMessageBox("상담원에게 파일을 전송했습니다.\r\n\r\n" + name, "KAVELO 원격 파일 전송",
                        MessageBoxButtons.OK, MessageBoxIcon.Information, MessageBoxDefaultButton.Button1);
                });
            }
            catch (Exception ex)
            {
                // This worker is the selection's own: nothing may escape it.
                try
                {
                    ShowActiveError("파일 보내기 실패: " + ex.Message);
                }
                catch (Exception)
                {
                }
            }
        }

        private string PickCustomerFile()
        {
            Func<string> picker = CustomerFilePicker;
            if (picker != null)
            {
                return picker();
            }

            return _host.InvokeOnUi<string>(delegate
            {
                using (OpenFileDialog dialog = new OpenFileDialog())
                {
                    dialog.Title = "상담원에게 보낼 파일 선택";
                    dialog.Filter = "모든 파일 (*.*)|*.*";
                    dialog.Multiselect = false;
                    dialog.CheckFileExists = true;
                    return dialog.ShowDialog(_host.DialogOwner) == DialogResult.OK ? dialog.FileName : null;
                }
            });
        }

        // Transfer ids come from the server; escaped so that none can step to another endpoint.
        private static string TransferPath(string id, string action)
        {
            return "/api/customer/file-transfers/" + Uri.EscapeDataString(id) + action;
        }

        private static void DeleteQuietly(string path)
        {
            if (path == null)
            {
                return;
            }

            try
            {
                if (File.Exists(path))
                {
                    File.Delete(path);
                }
            }
            catch (Exception)
            {
            }
        }
    }
}
