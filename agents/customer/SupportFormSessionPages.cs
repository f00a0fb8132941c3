namespace KaveloRemoteCustomerAgent
{
    using System;
    using System.Collections.Generic;
    using System.Drawing;
    using System.Threading.Tasks;
    using System.Windows.Forms;
    using KaveloRemote.AgentCore;

    internal sealed partial class SupportForm
    {
        private Panel _consentPage;
        private Label _consentSummary;
        private Label _consentPermissions;
        private Button _rejectButton;
        private Button _approveButton;

        private Panel _activePage;
        private Label _activeStatus;
        private Label _activeSummary;
        private Button _pauseButton;
        private Button _endButton;
        private Label _activeError;

        private Panel _finishedPage;
        private Label _finishedTitle;
        private Label _finishedMessage;

        private void BuildConsentPage()
        {
            _consentPage = NewPage();
            int y = 4;
            Label heading = UiStyle.MakeLabel("연결 확인", 15.5f, FontStyle.Bold, UiStyle.Navy);
            heading.TextAlign = ContentAlignment.MiddleCenter;
            heading.SetBounds(0, y, PageWidth, 30);
            _consentPage.Controls.Add(heading);
            y += 31;
            Label subtitle = UiStyle.MakeLabel("상담원과 허용 기능을 확인한 뒤 시작하세요.", 8.5f, FontStyle.Regular, Color.FromArgb(91, 112, 133));
            subtitle.TextAlign = ContentAlignment.MiddleCenter;
            subtitle.SetBounds(0, y, PageWidth, 30);
            _consentPage.Controls.Add(subtitle);

            _consentSummary = UiStyle.MakeCard();
            _consentSummary.SetBounds(0, 71, PageWidth, 70);
            _consentPage.Controls.Add(_consentSummary);

            Label permissionsTitle = UiStyle.MakeLabel("허용할 기능", 9f, FontStyle.Bold, UiStyle.Navy);
            permissionsTitle.SetBounds(0, 149, PageWidth, 20);
            _consentPage.Controls.Add(permissionsTitle);

            _consentPermissions = UiStyle.MakeCard();
            _consentPermissions.SetBounds(0, 173, PageWidth, 92);
            _consentPage.Controls.Add(_consentPermissions);

            Label warning = UiStyle.MakeMessage(Color.FromArgb(102, 72, 18), Color.FromArgb(255, 248, 231));
            warning.Text = "상담원 정보가 다르면 연결하지 마세요.";
            warning.SetBounds(0, 273, PageWidth, 40);
            _consentPage.Controls.Add(warning);

            _rejectButton = UiStyle.MakeButton("취소", 104, Color.FromArgb(234, 238, 242), UiStyle.Navy);
            _rejectButton.SetBounds(0, 323, 104, 42);
            _rejectButton.Click += delegate { RejectClicked(); };
            _consentPage.Controls.Add(_rejectButton);

            _approveButton = UiStyle.MakeButton("원격지원 시작", 216, UiStyle.Green, Color.White);
            _approveButton.SetBounds(116, 323, 216, 42);
            _approveButton.Click += delegate { ApproveClicked(); };
            _consentPage.Controls.Add(_approveButton);
        }

        private void BuildActivePage()
        {
            _activePage = NewPage();
            _activeStatus = UiStyle.MakeMessage(Color.FromArgb(7, 84, 56), Color.FromArgb(230, 248, 239));
            _activeStatus.Font = UiStyle.MakeFont(10f, FontStyle.Bold);
            _activeStatus.Text = "원격지원 연결 준비 중";
            _activeStatus.SetBounds(0, 4, PageWidth, 42);
            _activePage.Controls.Add(_activeStatus);

            _activeSummary = UiStyle.MakeCard();
            _activeSummary.TextAlign = ContentAlignment.MiddleLeft;
            _activeSummary.SetBounds(0, 54, PageWidth, 66);
            _activePage.Controls.Add(_activeSummary);

            _pauseButton = UiStyle.MakeButton("제어 일시중지", 160, Color.FromArgb(244, 181, 68), Color.FromArgb(48, 36, 12));
            _pauseButton.SetBounds(0, 130, 160, 42);
            _pauseButton.Click += async delegate { await _engine.PauseClicked(); };
            _activePage.Controls.Add(_pauseButton);

            _endButton = UiStyle.MakeButton("원격지원 종료", 160, Color.FromArgb(210, 58, 58), Color.White);
            _endButton.SetBounds(172, 130, 160, 42);
            _endButton.Click += async delegate { await _engine.EndClicked(); };
            _activePage.Controls.Add(_endButton);

            _activeError = UiStyle.MakeMessage(Color.FromArgb(151, 45, 45), Color.FromArgb(255, 240, 240));
            _activeError.SetBounds(0, 180, PageWidth, 40);
            _activeError.Visible = false;
            _activePage.Controls.Add(_activeError);
        }

        private void BuildFinishedPage()
        {
            _finishedPage = NewPage();
            _finishedTitle = UiStyle.MakeLabel("원격지원이 종료되었습니다", 15f, FontStyle.Bold, UiStyle.Navy);
            _finishedTitle.TextAlign = ContentAlignment.MiddleCenter;
            _finishedTitle.SetBounds(0, 20, PageWidth, 34);
            _finishedPage.Controls.Add(_finishedTitle);

            _finishedMessage = UiStyle.MakeMessage(Color.FromArgb(48, 81, 111), Color.FromArgb(240, 246, 251));
            _finishedMessage.SetBounds(0, 64, PageWidth, 70);
            _finishedPage.Controls.Add(_finishedMessage);

            Button again = UiStyle.MakeButton("새 접속", 132, UiStyle.Green, Color.White);
            again.SetBounds(110, 148, 132, 40);
            again.Click += delegate { StartOver(); };
            _finishedPage.Controls.Add(again);
        }

        internal void RenderConsent()
        {
            SessionModel session = _engine.Session ?? new SessionModel();
            _consentSummary.Text = "상담원  " + Safe(session.OperatorDisplayName) + "\r\n"
                + "고객/가맹점  " + Safe(session.StoreName) + "\r\n"
                + "장비  " + Safe(session.CustomerLabel);
            List<string> lines = new List<string>();
            foreach (string label in PermissionLabels(session.Permissions))
            {
                lines.Add("• " + label);
            }
            _consentPermissions.Text = lines.Count == 0 ? "요청 권한 없음" : string.Join("\r\n", lines.ToArray());
            FitToText(_consentSummary, 70);
            FitToText(_consentPermissions, 92);
        }

        private async void RejectClicked()
        {
            _rejectButton.Enabled = false;
            _approveButton.Enabled = false;
            try
            {
                ApiClient api = _engine.Api;
                string token = _engine.CustomerToken;
                Dictionary<string, object> body = new Dictionary<string, object>();
                body["approve"] = false;
                body["reason"] = "고객이 Windows 에이전트에서 원격지원을 거절함";
                await Task.Run(delegate { api.SendJson("POST", "/api/customer/consent", body, token); });
                _engine.SessionStatus = "REJECTED";
                ShowFinished("원격지원 요청을 거절했습니다",
                    "상담원은 고객 PC에 연결할 수 없습니다. 새 지원이 필요하면 고객센터 " + BuildSettings.SupportPhone + "로 문의해 주세요.");
            }
            catch (Exception ex)
            {
                MessageBox.Show(this, ex.Message, "원격지원", MessageBoxButtons.OK, MessageBoxIcon.Warning);
            }
            finally
            {
                _rejectButton.Enabled = true;
                _approveButton.Enabled = true;
            }
        }

        private async void ApproveClicked()
        {
            _rejectButton.Enabled = false;
            _approveButton.Enabled = false;
            _approveButton.Text = "연결 준비 중...";
            try
            {
                ApiClient api = _engine.Api;
                string token = _engine.CustomerToken;
                Dictionary<string, object> body = new Dictionary<string, object>();
                body["approve"] = true;
                Dictionary<string, object> response = await Task.Run(delegate
                {
                    return api.SendJson("POST", "/api/customer/consent", body, token);
                });
                SessionModel session = SessionModel.FromDictionary(JsonValue.GetDictionary(response, "session"));
                _engine.Session = session;
                _engine.SessionStatus = session.Status;
                ShowPanel(_activePage);
                TopMost = true;
                PlaceTopRight();
                RenderActive();
                _engine.StartRemoteLoops();
            }
            catch (Exception ex)
            {
                MessageBox.Show(this, ex.Message, "원격지원 시작 실패", MessageBoxButtons.OK, MessageBoxIcon.Error);
            }
            finally
            {
                _rejectButton.Enabled = true;
                _approveButton.Enabled = true;
                _approveButton.Text = "원격지원 시작";
            }
        }

        private void PlaceTopRight()
        {
            Rectangle area = Screen.PrimaryScreen.WorkingArea;
            Location = TopRightLocation(area, Size);
        }

        /// <summary>18 pixels in from the working area's top-right corner, never past its left or top edge.</summary>
        internal static Point TopRightLocation(Rectangle workingArea, Size window)
        {
            int x = Math.Max(workingArea.Left, workingArea.Right - window.Width - 18);
            int y = Math.Max(workingArea.Top, workingArea.Top + 18);
            return new Point(x, y);
        }

        internal void ShowFinished(string title, string message)
        {
            _engine.StopRemoteLoops();
            _finishedTitle.Text = title;
            _finishedMessage.Text = message;
            FitToText(_finishedMessage, 70);
            ShowPanel(_finishedPage);
        }

        private void StartOver()
        {
            StopAutoCloseTimer();
            _engine.ResetSessionState();
            TopMost = false;
            SetAccessCode(string.Empty);
            _activeError.Text = string.Empty;
            _activeError.Visible = false;
            ShowPanel(_codePage);
            FocusAccessCodeInput();
        }

        // ISessionHost: the active page and the ends of a session.

        public void RenderActive()
        {
            SessionModel session = _engine.Session;
            if (session == null)
            {
                return;
            }
            bool paused = _engine.SessionStatus == "PAUSED";
            _activeStatus.Text = paused ? "원격 제어가 일시중지되었습니다" : "KAVELO 원격 연결 중";
            _activeStatus.ForeColor = paused ? Color.FromArgb(118, 78, 15) : Color.FromArgb(7, 84, 56);
            _activeStatus.BackColor = paused ? Color.FromArgb(255, 247, 224) : Color.FromArgb(225, 248, 238);
            _pauseButton.Text = paused ? "원격 제어 재개" : "제어 일시중지";
            _activeSummary.Text = "상담원  " + Safe(session.OperatorDisplayName) + "\r\n"
                + "허용된 기능  " + Safe(string.Join(", ", PermissionLabels(session.Permissions).ToArray()));
            FitToText(_activeSummary, 66);
        }

        public void UpdateTechnicalStatus(Rectangle screen, string channel)
        {
            // No technical card in this window: only the error line follows the engine's health.
            if (string.IsNullOrEmpty(_engine.LastEngineError))
            {
                _activeError.Visible = false;
            }
        }

        public void ShowActiveError(string message)
        {
            _activeError.Text = message ?? string.Empty;
            _activeError.Visible = true;
            FitToText(_activeError, 40);
        }

        public void EnablePauseButton(bool enabled)
        {
            _pauseButton.Enabled = enabled;
        }

        public void EnableEndButton(bool enabled)
        {
            _endButton.Enabled = enabled;
        }

        public void OnRemoteLoopsStarting()
        {
            StopAutoCloseTimer();
        }

        public void OnServerClosed(string message)
        {
            TopMost = false;
            ShowFinished("원격지원 연결이 종료되었습니다", message + "\r\n고객 화면과 입력 채널을 닫았습니다.");
            ScheduleApplicationClose(900);
        }

        public void OnUserEnded(bool closeAfter)
        {
            TopMost = false;
            _engine.SessionStatus = "COMPLETED";
            ShowFinished("원격지원이 종료되었습니다", "고객이 연결을 종료했습니다. 일회용 접속번호와 연결 토큰은 다시 사용할 수 없습니다.");
            if (closeAfter)
            {
                ScheduleApplicationClose(180);
            }
            else
            {
                ScheduleApplicationClose(900);
            }
        }

        internal string ActivePageStatusText
        {
            get { return _activeStatus.Text; }
        }
    }
}
