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
        private Panel _codePage;
        private TextBox _accessCode;
        private readonly Label[] _accessCodeSlots = new Label[6];
        private Panel _slotRow;
        private TableLayoutPanel _keypadPanel;
        private Button _connectButton;
        private Label _joinError;
        private bool _joining;

        private static readonly Color SlotFilledText = Color.FromArgb(10, 92, 62);
        private static readonly Color SlotFilledBack = Color.FromArgb(235, 250, 244);
        private static readonly Color SlotEmptyBack = Color.FromArgb(249, 251, 253);

        private Panel NewPage()
        {
            Panel page = new Panel();
            page.Dock = DockStyle.Fill;
            page.BackColor = Color.White;
            page.AutoScroll = false;
            page.Visible = false;
            _content.Controls.Add(page);
            return page;
        }

        private void BuildCodePage()
        {
            _codePage = NewPage();

            Label heading = UiStyle.MakeLabel("상담원 연결번호", 15.5f, FontStyle.Bold, UiStyle.Navy);
            heading.TextAlign = ContentAlignment.MiddleCenter;
            heading.SetBounds(0, 8, PageWidth, 30);
            _codePage.Controls.Add(heading);

            Label note = UiStyle.MakeLabel("안내받은 숫자 6자리를 입력하면 안전하게 연결됩니다.", 8.5f, FontStyle.Regular, Color.FromArgb(91, 112, 133));
            note.TextAlign = ContentAlignment.MiddleCenter;
            note.SetBounds(0, 39, PageWidth, 20);
            _codePage.Controls.Add(note);

            _accessCode = new TextBox();
            _accessCode.Font = UiStyle.MakeFont(10f, FontStyle.Regular);
            _accessCode.BorderStyle = BorderStyle.None;
            _accessCode.ForeColor = Color.White;
            _accessCode.BackColor = Color.White;
            _accessCode.MaxLength = 6;
            _accessCode.Multiline = true;
            _accessCode.ShortcutsEnabled = false;
            _accessCode.ImeMode = ImeMode.Disable;
            _accessCode.TabStop = true;
            _accessCode.SetBounds(0, 0, 1, 1);
            _accessCode.TextChanged += delegate { RenderAccessCodeSlots(); };
            // Only digits ever reach the code; anything else typed into the input is dropped.
            _accessCode.KeyPress += delegate(object sender, KeyPressEventArgs e)
            {
                if (!char.IsControl(e.KeyChar) && (e.KeyChar < '0' || e.KeyChar > '9'))
                {
                    e.Handled = true;
                }
            };
            _codePage.Controls.Add(_accessCode);

            _slotRow = new Panel();
            _slotRow.BackColor = Color.White;
            _slotRow.Cursor = Cursors.IBeam;
            _slotRow.SetBounds(17, 66, 318, 50);
            _slotRow.Click += delegate { FocusAccessCodeInput(); };
            for (int i = 0; i < _accessCodeSlots.Length; i++)
            {
                Label slot = UiStyle.MakeLabel(string.Empty, 17f, FontStyle.Bold, UiStyle.Navy);
                slot.AutoEllipsis = false;
                slot.TextAlign = ContentAlignment.MiddleCenter;
                slot.BorderStyle = BorderStyle.None;
                slot.Cursor = Cursors.IBeam;
                slot.SetBounds(i * 53, 0, 46, 46);
                slot.Click += delegate { FocusAccessCodeInput(); };
                UiStyle.KeepRounded(slot, 11);
                _accessCodeSlots[i] = slot;
                _slotRow.Controls.Add(slot);
            }
            _codePage.Controls.Add(_slotRow);

            Label hint = UiStyle.MakeLabel("키보드 숫자키 또는 아래 키패드로 입력하세요.", 8f, FontStyle.Regular, Color.FromArgb(103, 120, 138));
            hint.TextAlign = ContentAlignment.MiddleCenter;
            hint.SetBounds(0, 117, PageWidth, 20);
            _codePage.Controls.Add(hint);

            _keypadPanel = BuildKeypad();
            _keypadPanel.SetBounds(16, 141, 320, 164);
            _codePage.Controls.Add(_keypadPanel);
            _keypadPanel.Visible = true;

            _connectButton = UiStyle.MakeButton("안전하게 원격지원 시작", PageWidth, UiStyle.Green, Color.White);
            _connectButton.Font = UiStyle.MakeFont(10.5f, FontStyle.Bold);
            _connectButton.SetBounds(0, _keypadPanel.Bottom + 8, PageWidth, 46);
            _connectButton.Enabled = false;
            _connectButton.Click += delegate { ConnectClicked(); };
            _codePage.Controls.Add(_connectButton);
            AcceptButton = _connectButton;

            _joinError = UiStyle.MakeMessage(Color.FromArgb(171, 44, 44), Color.FromArgb(255, 242, 242));
            _joinError.SetBounds(0, _connectButton.Top + 47, PageWidth, 32);
            _joinError.Visible = false;
            _codePage.Controls.Add(_joinError);

            Label footer = UiStyle.MakeLabel("고객님의 확인 없이 원격지원이 시작되지 않습니다.", 7.8f, FontStyle.Regular, Color.FromArgb(105, 123, 140));
            footer.TextAlign = ContentAlignment.MiddleCenter;
            footer.SetBounds(0, _connectButton.Top + 82, PageWidth, 18);
            _codePage.Controls.Add(footer);
        }

        private TableLayoutPanel BuildKeypad()
        {
            TableLayoutPanel keypad = new TableLayoutPanel();
            keypad.ColumnCount = 3;
            keypad.RowCount = 4;
            keypad.BackColor = Color.White;
            keypad.TabStop = false;
            keypad.Margin = Padding.Empty;
            keypad.Padding = Padding.Empty;
            for (int c = 0; c < 3; c++)
            {
                keypad.ColumnStyles.Add(new ColumnStyle(SizeType.Percent, 100f / 3f));
            }
            for (int r = 0; r < 4; r++)
            {
                keypad.RowStyles.Add(new RowStyle(SizeType.Percent, 25f));
            }
            string[] keys = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "지우기", "0", "←" };
            for (int i = 0; i < keys.Length; i++)
            {
                keypad.Controls.Add(MakeKeypadKey(keys[i]), i % 3, i / 3);
            }
            return keypad;
        }

        private Button MakeKeypadKey(string text)
        {
            bool isDigit = text.Length == 1 && text[0] >= '0' && text[0] <= '9';
            Button key = new Button();
            key.Text = text;
            key.Dock = DockStyle.Fill;
            key.Margin = new Padding(4);
            key.FlatStyle = FlatStyle.Flat;
            key.FlatAppearance.BorderSize = 1;
            key.FlatAppearance.BorderColor = Color.FromArgb(218, 229, 237);
            key.FlatAppearance.MouseOverBackColor = Color.FromArgb(232, 248, 241);
            key.BackColor = Color.FromArgb(247, 250, 252);
            key.UseVisualStyleBackColor = false;
            key.ForeColor = isDigit ? Color.FromArgb(10, 112, 75) : Color.FromArgb(83, 103, 123);
            key.Font = UiStyle.MakeFont(text == "지우기" ? 8f : 13f, FontStyle.Bold);
            key.Cursor = Cursors.Hand;
            key.TabStop = false;
            UiStyle.KeepRounded(key, 10);
            key.Click += delegate
            {
                if (isDigit)
                {
                    AppendAccessDigit(text);
                }
                else if (text == "지우기")
                {
                    SetAccessCode(string.Empty);
                }
                else
                {
                    RemoveAccessDigit();
                }
            };
            key.MouseUp += delegate { FocusAccessCodeInput(); };
            return key;
        }

        internal string AccessCodeText
        {
            get { return _accessCode.Text; }
        }

        internal void SetAccessCode(string text)
        {
            System.Text.StringBuilder digits = new System.Text.StringBuilder(6);
            foreach (char c in text ?? string.Empty)
            {
                if (c >= '0' && c <= '9' && digits.Length < 6)
                {
                    digits.Append(c);
                }
            }
            _accessCode.Text = digits.ToString();
            SetJoinError(string.Empty);
            RenderAccessCodeSlots();
        }

        internal void AppendAccessDigit(string digit)
        {
            if (digit == null || digit.Length != 1 || digit[0] < '0' || digit[0] > '9' || _accessCode.Text.Length >= 6)
            {
                return;
            }
            SetAccessCode(_accessCode.Text + digit);
        }

        internal void RemoveAccessDigit()
        {
            string code = _accessCode.Text;
            if (code.Length == 0)
            {
                return;
            }
            SetAccessCode(code.Substring(0, code.Length - 1));
        }

        private void RenderAccessCodeSlots()
        {
            if (_accessCode == null)
            {
                return;
            }
            string code = _accessCode.Text;
            for (int i = 0; i < _accessCodeSlots.Length; i++)
            {
                Label slot = _accessCodeSlots[i];
                bool filled = i < code.Length;
                slot.Text = filled ? code[i].ToString() : string.Empty;
                slot.ForeColor = filled ? SlotFilledText : UiStyle.Navy;
                slot.BackColor = filled ? SlotFilledBack : SlotEmptyBack;
            }
            if (!_connectButton.Text.Contains("중"))
            {
                _connectButton.Enabled = code.Length == 6;
            }
        }

        private void FocusAccessCodeInput()
        {
            try
            {
                Activate();
                if (_accessCode.CanFocus)
                {
                    ActiveControl = _accessCode;
                    _accessCode.Focus();
                    _accessCode.SelectionStart = _accessCode.Text.Length;
                    _accessCode.SelectionLength = 0;
                }
                else
                {
                    Focus();
                }
            }
            catch (Exception)
            {
            }
        }

        private void SetJoinError(string message)
        {
            _joinError.Text = message ?? string.Empty;
            _joinError.Visible = _joinError.Text.Length > 0;
            FitToText(_joinError, 32);
        }

        internal string JoinErrorText
        {
            get { return _joinError.Visible ? _joinError.Text : string.Empty; }
        }

        protected override bool ProcessCmdKey(ref Message msg, Keys keyData)
        {
            if (_codePage != null && _codePage.Visible && (keyData & Keys.Modifiers) == Keys.None
                && (Control.ModifierKeys & (Keys.Shift | Keys.Control | Keys.Alt)) == Keys.None)
            {
                Keys key = keyData & Keys.KeyCode;
                if (key >= Keys.D0 && key <= Keys.D9)
                {
                    AppendAccessDigit(((int)(key - Keys.D0)).ToString());
                    return true;
                }
                if (key >= Keys.NumPad0 && key <= Keys.NumPad9)
                {
                    AppendAccessDigit(((int)(key - Keys.NumPad0)).ToString());
                    return true;
                }
                if (HandleEditingKey(key))
                {
                    return true;
                }
            }
            return base.ProcessCmdKey(ref msg, keyData);
        }

        // Second layer: the window's own key events, with any modifier held.
        private void SupportFormKeyPress(object sender, KeyPressEventArgs e)
        {
            if (!_codePage.Visible)
            {
                return;
            }
            if (e.KeyChar >= '0' && e.KeyChar <= '9')
            {
                AppendAccessDigit(e.KeyChar.ToString());
                e.Handled = true;
            }
        }

        private void SupportFormKeyDown(object sender, KeyEventArgs e)
        {
            if (_codePage.Visible && HandleEditingKey(e.KeyCode))
            {
                e.Handled = true;
                e.SuppressKeyPress = true;
            }
        }

        private bool HandleEditingKey(Keys key)
        {
            switch (key)
            {
                case Keys.Back:
                    RemoveAccessDigit();
                    return true;
                case Keys.Delete:
                case Keys.Escape:
                    SetAccessCode(string.Empty);
                    return true;
                case Keys.Enter:
                    if (_accessCode.Text.Length == 6)
                    {
                        ConnectClicked();
                        return true;
                    }
                    return false;
                default:
                    return false;
            }
        }

        /// <summary>Joins with the typed code; the window stays responsive while the server answers.</summary>
        private async void ConnectClicked()
        {
            // One join at a time: a code is good for one session only.
            if (_joining || !_codePage.Visible)
            {
                return;
            }
            SetJoinError(string.Empty);
            string code = _accessCode.Text.Trim();
            if (!LaunchArguments.IsAccessCode(code))
            {
                SetJoinError("숫자로 된 6자리 접속번호를 입력해 주세요.");
                return;
            }
            _joining = true;
            _connectButton.Enabled = false;
            _connectButton.Text = "접속번호 확인 중...";
            try
            {
                ApiClient api = new ApiClient(_serverUrl);
                Dictionary<string, object> body = new Dictionary<string, object>();
                body["code"] = code;
                body["customerLabel"] = _deviceLabel.Trim().Length > 0 ? _deviceLabel.Trim() : Environment.MachineName;
                Dictionary<string, object> response = await Task.Run(delegate
                {
                    return api.SendJson("POST", "/api/customer/join", body, null);
                });
                SessionModel session = SessionModel.FromDictionary(JsonValue.GetDictionary(response, "session"));
                _engine.Api = api;
                _engine.CustomerToken = JsonValue.GetString(response, "token");
                _engine.Session = session;
                _engine.SessionStatus = session.Status;
                RenderConsent();
                ShowPanel(_consentPage);
            }
            catch (Exception ex)
            {
                SetJoinError(ex.Message);
            }
            finally
            {
                _joining = false;
                _connectButton.Text = "원격지원 시작";
                _connectButton.Enabled = _accessCode.Text.Length == 6;
            }
        }
    }
}
