namespace KaveloRemoteCustomerAgent
{
    using System;
    using System.Drawing;
    using System.Windows.Forms;

    /// <summary>The small always-on-top window shown while the update check runs.</summary>
    internal sealed class StartupStatusForm : Form
    {
        private const string FontFamilyName = "맑은 고딕";
        private readonly Label _status;

        public StartupStatusForm()
        {
            Text = SingleInstanceCoordinator.StartupWindowTitle;
            StartPosition = FormStartPosition.CenterScreen;
            FormBorderStyle = FormBorderStyle.FixedDialog;
            MaximizeBox = false;
            MinimizeBox = false;
            ControlBox = false;
            ShowInTaskbar = true;
            BackColor = Color.White;
            TopMost = true;
            ClientSize = new Size(342, 148);
            Font = new Font(FontFamilyName, 9f, FontStyle.Regular, GraphicsUnit.Point);
            try
            {
                Icon = Icon.ExtractAssociatedIcon(Application.ExecutablePath);
            }
            catch (Exception)
            {
            }

            Label logo = new Label();
            logo.Text = "KV";
            logo.Font = new Font(FontFamilyName, 13f, FontStyle.Bold, GraphicsUnit.Point);
            logo.ForeColor = Color.FromArgb(12, 73, 50);
            logo.BackColor = Color.FromArgb(83, 226, 171);
            logo.TextAlign = ContentAlignment.MiddleCenter;
            logo.Location = new Point(20, 23);
            logo.Size = new Size(42, 42);
            Controls.Add(logo);

            Label title = new Label();
            title.Text = "KAVELO 원격";
            title.Font = new Font(FontFamilyName, 14f, FontStyle.Bold, GraphicsUnit.Point);
            title.ForeColor = Color.FromArgb(13, 37, 61);
            title.AutoSize = true;
            title.Location = new Point(76, 24);
            Controls.Add(title);

            _status = new Label();
            _status.Text = "실행 준비 중...";
            _status.Font = new Font(FontFamilyName, 9f, FontStyle.Regular, GraphicsUnit.Point);
            _status.ForeColor = Color.FromArgb(76, 96, 116);
            _status.TextAlign = ContentAlignment.MiddleLeft;
            _status.Location = new Point(77, 54);
            _status.Size = new Size(236, 42);
            Controls.Add(_status);

            Label note = new Label();
            note.Text = "잠시만 기다려 주세요.";
            note.Font = new Font(FontFamilyName, 8f, FontStyle.Regular, GraphicsUnit.Point);
            note.ForeColor = Color.FromArgb(130, 145, 160);
            note.TextAlign = ContentAlignment.MiddleCenter;
            note.Location = new Point(20, 110);
            note.Size = new Size(302, 22);
            Controls.Add(note);
        }

        public string StatusText
        {
            get { return _status.Text; }
        }

        /// <summary>Shows the text at once, even while the window thread is busy.</summary>
        public void SetStatus(string text)
        {
            if (IsDisposed)
            {
                return;
            }
            _status.Text = text ?? string.Empty;
            _status.Refresh();
            Refresh();
            Application.DoEvents();
        }

        protected override void WndProc(ref Message m)
        {
            if (m.Msg == SingleInstanceCoordinator.CopyDataMessage)
            {
                SingleInstanceCoordinator.StorePendingCode(SingleInstanceCoordinator.ReadCode(m.LParam));
                m.Result = new IntPtr(1);
                return;
            }
            base.WndProc(ref m);
        }
    }
}
