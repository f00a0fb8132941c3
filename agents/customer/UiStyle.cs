namespace KaveloRemoteCustomerAgent
{
    using System;
    using System.Drawing;
    using System.Drawing.Drawing2D;
    using System.Windows.Forms;

    /// <summary>The support window's element styles.</summary>
    internal static class UiStyle
    {
        public const string FontFamilyName = "맑은 고딕";
        public static readonly Color Navy = Color.FromArgb(15, 42, 68);
        public static readonly Color Green = Color.FromArgb(25, 182, 122);
        public static readonly Color Soft = Color.FromArgb(242, 246, 250);

        public static Font MakeFont(float points, FontStyle style)
        {
            return new Font(FontFamilyName, points, style, GraphicsUnit.Point);
        }

        public static Label MakeLabel(string text, float points, FontStyle style, Color foreColor)
        {
            Label label = new Label();
            label.Text = text;
            label.Font = MakeFont(points, style);
            label.ForeColor = foreColor;
            label.AutoEllipsis = true;
            return label;
        }

        public static Label MakeCard()
        {
            Label card = MakeLabel(string.Empty, 9f, FontStyle.Regular, Navy);
            card.BackColor = Soft;
            card.BorderStyle = BorderStyle.FixedSingle;
            card.Padding = new Padding(12, 8, 12, 8);
            return card;
        }

        public static Label MakeMessage(Color foreColor, Color backColor)
        {
            Label message = MakeLabel(string.Empty, 8.5f, FontStyle.Regular, foreColor);
            message.BackColor = backColor;
            message.Padding = new Padding(10, 7, 10, 7);
            message.TextAlign = ContentAlignment.MiddleCenter;
            return message;
        }

        public static Button MakeButton(string text, int width, Color backColor, Color foreColor)
        {
            Button button = new Button();
            button.Text = text;
            button.Size = new Size(width, 40);
            button.FlatStyle = FlatStyle.Flat;
            button.FlatAppearance.BorderSize = 0;
            button.BackColor = backColor;
            button.ForeColor = foreColor;
            button.FlatAppearance.MouseOverBackColor = ControlPaint.Light(backColor, 0.08f);
            button.FlatAppearance.MouseDownBackColor = ControlPaint.Dark(backColor, 0.05f);
            button.Font = MakeFont(9.5f, FontStyle.Bold);
            button.Cursor = Cursors.Hand;
            button.UseVisualStyleBackColor = false;
            KeepRounded(button, 12);
            return button;
        }

        public static void KeepRounded(Control control, int radius)
        {
            ApplyRoundedRegion(control, radius);
            control.SizeChanged += delegate { ApplyRoundedRegion(control, radius); };
        }

        public static void ApplyRoundedRegion(Control control, int radius)
        {
            if (control.Width < 2 || control.Height < 2)
            {
                return;
            }
            int diameter = Math.Max(2, Math.Min(radius * 2, Math.Min(control.Width, control.Height)));
            using (GraphicsPath path = new GraphicsPath())
            {
                path.AddArc(0, 0, diameter, diameter, 180, 90);
                path.AddArc(control.Width - diameter, 0, diameter, diameter, 270, 90);
                path.AddArc(control.Width - diameter, control.Height - diameter, diameter, diameter, 0, 90);
                path.AddArc(0, control.Height - diameter, diameter, diameter, 90, 90);
                path.CloseFigure();
                Region previous = control.Region;
                control.Region = new Region(path);
                if (previous != null)
                {
                    previous.Dispose();
                }
            }
        }
    }
}
