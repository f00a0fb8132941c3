namespace KaveloRemoteCustomerAgent
{
    using System;
    using System.Collections.Generic;
    using System.ComponentModel;
    using System.Drawing;
    using System.IO;
    using System.Text;
    using System.Threading.Tasks;
    using System.Windows.Forms;
    using KaveloRemote.AgentCore;

    /// <summary>The customer agent's main window: code entry, consent, the active session, the end.</summary>
    internal sealed partial class SupportForm : Form, ISessionHost
    {
        public const string AgentVersion = AgentInfo.Version;
        private const int CompactClientWidth = 380;
        private const int CompactJoinHeight = 470;
        private const int PageWidth = 352;
        private const int ConsentHeight = 398;
        private const int ActiveHeight = 250;
        private const int FinishedHeight = 236;
        private const int HeaderHeight = 76;

        private readonly string _initialAccessCode;
        private readonly string _serverUrl;
        private readonly string _deviceLabel;
        private readonly SessionEngine _engine;
        private Timer _autoCloseTimer;
        private bool _allowClose;
        private bool _shownOnce;

        private Panel _header;
        private Panel _content;

        public SupportForm(string initialAccessCode)
        {
            _initialAccessCode = initialAccessCode ?? string.Empty;
            _deviceLabel = (Environment.MachineName + " POS").Trim();
            _engine = new SessionEngine(this, CustomerSession.CreateFlavor());

            SuspendLayout();
            Text = "KAVELO 원격";
            StartPosition = FormStartPosition.CenterScreen;
            FormBorderStyle = FormBorderStyle.FixedSingle;
            SizeGripStyle = SizeGripStyle.Hide;
            MaximizeBox = false;
            MinimizeBox = true;
            BackColor = Color.White;
            Font = UiStyle.MakeFont(10f, FontStyle.Regular);
            AutoScaleDimensions = new SizeF(96f, 96f);
            AutoScaleMode = AutoScaleMode.Dpi;
            KeyPreview = true;
            try
            {
                Icon = Icon.ExtractAssociatedIcon(Application.ExecutablePath);
            }
            catch (Exception)
            {
                Icon = SystemIcons.Application;
            }
            ClientSize = new Size(CompactClientWidth, CompactJoinHeight);

            _content = new Panel();
            _content.Dock = DockStyle.Fill;
            _content.Padding = new Padding(14, 10, 14, 10);
            _content.BackColor = Color.White;
            _content.AutoScroll = false;
            Controls.Add(_content);
            _header = BuildHeader();
            Controls.Add(_header);
            _content.BringToFront();

            _serverUrl = ReadDefaultServerUrl();
            BuildCodePage();
            BuildConsentPage();
            BuildActivePage();
            BuildFinishedPage();
            ResumeLayout(true);

            ShowPanel(_codePage);
            KeyPress += SupportFormKeyPress;
            KeyDown += SupportFormKeyDown;
            FormClosing += OnSupportFormClosing;
            Shown += SupportFormShown;
            Activated += delegate
            {
                if (_codePage.Visible)
                {
                    FocusAccessCodeInput();
                }
            };
        }

        internal SessionEngine Engine
        {
            get { return _engine; }
        }

        /// <summary>"code", "consent", "active" or "finished": the page on show.</summary>
        internal string CurrentPageName
        {
            get
            {
                return _codePage.Visible ? "code" : _consentPage.Visible ? "consent" : _activePage.Visible ? "active" : "finished";
            }
        }

        internal bool AutoClosePending
        {
            get { return _autoCloseTimer != null; }
        }

        /// <summary>server-url.txt beside the executable, else the built-in official address.</summary>
        public static string ReadDefaultServerUrl()
        {
            return ReadServerUrlFrom(AppDomain.CurrentDomain.BaseDirectory);
        }

        internal static string ReadServerUrlFrom(string folder)
        {
            try
            {
                string path = Path.Combine(folder, "server-url.txt");
                if (File.Exists(path))
                {
                    string text = File.ReadAllText(path, new UTF8Encoding(false)).Trim();
                    if (text.Length > 0)
                    {
                        return text;
                    }
                }
            }
            catch (Exception)
            {
            }
            return BuildSettings.OfficialBaseUrl;
        }

        private Panel BuildHeader()
        {
            Panel header = new Panel();
            header.Dock = DockStyle.Top;
            header.Height = HeaderHeight;
            header.BackColor = Color.FromArgb(15, 45, 72);

            Label logo = UiStyle.MakeLabel("KV", 13f, FontStyle.Bold, UiStyle.Navy);
            logo.BackColor = Color.FromArgb(83, 226, 171);
            logo.TextAlign = ContentAlignment.MiddleCenter;
            logo.AutoEllipsis = false;
            logo.SetBounds(18, 16, 42, 42);
            UiStyle.KeepRounded(logo, 12);
            header.Controls.Add(logo);

            Label title = UiStyle.MakeLabel("KAVELO 원격", 14f, FontStyle.Bold, Color.White);
            title.AutoSize = true;
            title.Location = new Point(74, 14);
            header.Controls.Add(title);

            Label subtitle = UiStyle.MakeLabel("카벨로 고객지원  ·  v" + AgentVersion, 8.5f, FontStyle.Regular, Color.FromArgb(186, 202, 218));
            subtitle.AutoSize = true;
            subtitle.Location = new Point(75, 43);
            header.Controls.Add(subtitle);
            return header;
        }

        /// <summary>Shows one page; the client height is the page's own, or more where its layout needs it.</summary>
        internal void ShowPanel(Panel page)
        {
            foreach (Control child in _content.Controls)
            {
                if (child != page)
                {
                    child.Visible = false;
                }
            }
            page.Visible = true;
            page.BringToFront();
            Size wanted = new Size(ClientSize.Width, ClientHeightFor(page));
            if (ClientSize != wanted)
            {
                ClientSize = wanted;
            }
            if (page == _codePage)
            {
                RenderAccessCodeSlots();
                if (IsHandleCreated)
                {
                    BeginInvoke(new MethodInvoker(FocusAccessCodeInput));
                }
            }
        }

        // The nominal heights leave less room than the page layouts take below the header, so the
        // window grows to the layout's bottom edge instead of cutting the page off.
        private int ClientHeightFor(Panel page)
        {
            int nominal = page == _codePage ? CompactJoinHeight
                : page == _consentPage ? ConsentHeight
                : page == _activePage ? ActiveHeight
                : FinishedHeight;
            int bottom = 0;
            foreach (Control child in page.Controls)
            {
                bottom = Math.Max(bottom, child.Bottom);
            }
            return Math.Max(nominal, _header.Height + _content.Padding.Vertical + bottom);
        }

        /// <summary>Grows a label to its wrapped text (never below its nominal height) and moves the
        /// elements below it by the same amount, so a long message or permission list is never cut off.</summary>
        internal void FitToText(Label label, int nominalHeight)
        {
            int width = Math.Max(1, label.Width - label.Padding.Horizontal - (label.BorderStyle == BorderStyle.None ? 0 : 2));
            Size needed = TextRenderer.MeasureText(label.Text.Length == 0 ? " " : label.Text, label.Font,
                new Size(width, int.MaxValue), TextFormatFlags.WordBreak | TextFormatFlags.TextBoxControl);
            int height = Math.Max(nominalHeight, needed.Height + label.Padding.Vertical + (label.BorderStyle == BorderStyle.None ? 0 : 2));
            int delta = height - label.Height;
            if (delta == 0)
            {
                return;
            }
            int oldBottom = label.Bottom;
            label.Height = height;
            foreach (Control sibling in label.Parent.Controls)
            {
                if (sibling != label && sibling.Top >= oldBottom)
                {
                    sibling.Top += delta;
                }
            }
            foreach (Control page in _content.Controls)
            {
                if (page.Visible && page == label.Parent)
                {
                    ClientSize = new Size(ClientSize.Width, ClientHeightFor((Panel)page));
                }
            }
        }

        private void SupportFormShown(object sender, EventArgs e)
        {
            if (_shownOnce)
            {
                return;
            }
            _shownOnce = true;
            RenderAccessCodeSlots();
            FocusAccessCodeInput();
            if (_initialAccessCode.Length > 0)
            {
                SetAccessCode(_initialAccessCode);
                BeginInvoke(new MethodInvoker(ConnectClicked));
            }
        }

        public void ScheduleApplicationClose(int delayMs)
        {
            StopAutoCloseTimer();
            Timer timer = new Timer();
            timer.Interval = Math.Max(100, delayMs);
            timer.Tick += delegate
            {
                StopAutoCloseTimer();
                _allowClose = true;
                try
                {
                    Close();
                }
                catch (Exception)
                {
                    Application.ExitThread();
                }
            };
            _autoCloseTimer = timer;
            timer.Start();
        }

        public void StopAutoCloseTimer()
        {
            Timer timer = _autoCloseTimer;
            _autoCloseTimer = null;
            if (timer == null)
            {
                return;
            }
            try
            {
                timer.Stop();
                timer.Dispose();
            }
            catch (Exception)
            {
            }
        }

        private async void OnSupportFormClosing(object sender, FormClosingEventArgs e)
        {
            if (_allowClose || string.IsNullOrEmpty(_engine.CustomerToken) || SessionModel.IsClosedStatus(_engine.SessionStatus))
            {
                _engine.StopRemoteLoops();
                return;
            }
            e.Cancel = true;
            DialogResult answer = MessageBox.Show(this, "창을 닫으면 현재 원격지원도 종료됩니다.\r\n종료하시겠습니까?",
                "KAVELO 원격", MessageBoxButtons.YesNo, MessageBoxIcon.Question);
            if (answer != DialogResult.Yes)
            {
                return;
            }
            await _engine.EndSessionAsync("고객이 원격지원 프로그램 창을 닫음", true);
        }

        protected override void WndProc(ref Message m)
        {
            if (m.Msg == SingleInstanceCoordinator.CopyDataMessage)
            {
                string code = SingleInstanceCoordinator.ReadCode(m.LParam);
                m.Result = new IntPtr(1);
                if (code.Length > 0)
                {
                    try
                    {
                        BeginInvoke(new MethodInvoker(delegate { AcceptCodeFromAnotherStart(code); }));
                    }
                    catch (Exception)
                    {
                    }
                }
                return;
            }
            base.WndProc(ref m);
        }

        private void AcceptCodeFromAnotherStart(string code)
        {
            try
            {
                if (WindowState == FormWindowState.Minimized)
                {
                    WindowState = FormWindowState.Normal;
                }
                Show();
                BringToFront();
                Activate();
                if (!_codePage.Visible)
                {
                    return;
                }
                SetAccessCode(code);
                FocusAccessCodeInput();
                if (_accessCode.Text.Length == 6)
                {
                    BeginInvoke(new MethodInvoker(ConnectClicked));
                }
            }
            catch (Exception)
            {
            }
        }

        // ISessionHost: the engine reaches the window only through these.

        public void SafeUi(Action action)
        {
            if (IsDisposed || Disposing)
            {
                return;
            }
            try
            {
                if (InvokeRequired)
                {
                    BeginInvoke(new MethodInvoker(delegate
                    {
                        if (IsDisposed || Disposing)
                        {
                            return;
                        }
                        try
                        {
                            action();
                        }
                        catch (Exception)
                        {
                        }
                    }));
                }
                else
                {
                    action();
                }
            }
            catch (Exception)
            {
            }
        }

        public T InvokeOnUi<T>(Func<T> call)
        {
            if (InvokeRequired)
            {
                return (T)Invoke(call);
            }
            return call();
        }

        public IWin32Window DialogOwner
        {
            get { return this; }
        }

        public DialogResult ShowMessageBox(string text, string caption, MessageBoxButtons buttons, MessageBoxIcon icon, MessageBoxDefaultButton defaultButton)
        {
            return MessageBox.Show(this, text, caption, buttons, icon, defaultButton);
        }
    }
}
