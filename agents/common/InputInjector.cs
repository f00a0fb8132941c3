namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.Drawing;
    using System.Globalization;

    // Carries out the operator's mouse and keyboard commands on the interactive desktop.
    public static class InputInjector
    {
        public const uint MOUSEEVENTF_LEFTDOWN = 0x0002;
        public const uint MOUSEEVENTF_LEFTUP = 0x0004;
        public const uint MOUSEEVENTF_RIGHTDOWN = 0x0008;
        public const uint MOUSEEVENTF_RIGHTUP = 0x0010;
        public const uint MOUSEEVENTF_MIDDLEDOWN = 0x0020;
        public const uint MOUSEEVENTF_MIDDLEUP = 0x0040;
        public const uint MOUSEEVENTF_WHEEL = 0x0800;
        public const uint KEYEVENTF_KEYUP = 0x0002;
        public const uint KEYEVENTF_UNICODE = 0x0004;
        public const uint INPUT_KEYBOARD = 1;

        private const byte VK_SHIFT = 0x10;
        private const byte VK_CONTROL = 0x11;
        private const byte VK_MENU = 0x12;

        private static IInputSystem _system = new User32InputSystem();

        // Tests put a recorder here; the agents keep the user32 one.
        public static IInputSystem InputSystem
        {
            get { return _system; }
            set { _system = value ?? new User32InputSystem(); }
        }

        public static void Execute(string type, Dictionary<string, object> payload)
        {
            if (payload == null)
            {
                payload = new Dictionary<string, object>();
            }

            switch (type)
            {
                case "MOUSE_MOVE":
                    Move(payload);
                    break;
                case "MOUSE_BUTTON":
                    Move(payload);
                    MouseButton(payload);
                    break;
                case "MOUSE_WHEEL":
                    Move(payload);
                    _system.MouseEvent(MOUSEEVENTF_WHEEL, 0, 0, CommandPayload.GetInt(payload, "delta", 0), UIntPtr.Zero);
                    break;
                case "KEY_PRESS":
                    KeyPress(payload);
                    break;
                case "TEXT_PASTE":
                    SendUnicode(CommandPayload.GetText(payload, "text"));
                    break;
                default:
                    throw new InvalidOperationException("지원하지 않는 입력 명령입니다.");
            }
        }

        // x and y are fractions of the virtual screen, the same rectangle that the frames show.
        private static void Move(Dictionary<string, object> payload)
        {
            Rectangle screen = _system.VirtualScreen();
            double x = Clamp01(GetDouble(payload, "x"));
            double y = Clamp01(GetDouble(payload, "y"));
            int spanX = Math.Max(0, screen.Width - 1);
            int spanY = Math.Max(0, screen.Height - 1);
            int targetX = screen.Left + (int)Math.Round(x * spanX, MidpointRounding.ToEven);
            int targetY = screen.Top + (int)Math.Round(y * spanY, MidpointRounding.ToEven);
            if (!_system.SetCursorPos(targetX, targetY))
            {
                throw new InvalidOperationException("마우스 위치를 변경하지 못했습니다.");
            }
        }

        private static void MouseButton(Dictionary<string, object> payload)
        {
            string button = CommandPayload.GetText(payload, "button").ToUpperInvariant();
            uint down = MOUSEEVENTF_LEFTDOWN;
            uint up = MOUSEEVENTF_LEFTUP;
            if (button == "RIGHT")
            {
                down = MOUSEEVENTF_RIGHTDOWN;
                up = MOUSEEVENTF_RIGHTUP;
            }
            else if (button == "MIDDLE")
            {
                down = MOUSEEVENTF_MIDDLEDOWN;
                up = MOUSEEVENTF_MIDDLEUP;
            }

            string action = CommandPayload.GetText(payload, "action").ToUpperInvariant();
            if (action == "DOWN")
            {
                _system.MouseEvent(down, 0, 0, 0, UIntPtr.Zero);
            }
            else if (action == "UP")
            {
                _system.MouseEvent(up, 0, 0, 0, UIntPtr.Zero);
            }
            else if (action == "DOUBLE_CLICK")
            {
                Click(down, up);
                _system.Pause(90);
                Click(down, up);
            }
            else
            {
                Click(down, up);
            }
        }

        private static void Click(uint down, uint up)
        {
            _system.MouseEvent(down, 0, 0, 0, UIntPtr.Zero);
            _system.MouseEvent(up, 0, 0, 0, UIntPtr.Zero);
        }

        private static void KeyPress(Dictionary<string, object> payload)
        {
            string code = CommandPayload.GetText(payload, "code");
            int key = VirtualKey(code);
            if (key <= 0)
            {
                throw new InvalidOperationException("지원하지 않는 키입니다: " + code);
            }

            bool ctrl = GetBool(payload, "ctrlKey");
            bool alt = GetBool(payload, "altKey");
            bool shift = GetBool(payload, "shiftKey");
            if (ctrl)
            {
                KeyDown(VK_CONTROL);
            }

            if (alt)
            {
                KeyDown(VK_MENU);
            }

            if (shift)
            {
                KeyDown(VK_SHIFT);
            }

            KeyDown((byte)key);
            KeyUp((byte)key);
            if (shift)
            {
                KeyUp(VK_SHIFT);
            }

            if (alt)
            {
                KeyUp(VK_MENU);
            }

            if (ctrl)
            {
                KeyUp(VK_CONTROL);
            }
        }

        private static void KeyDown(byte key)
        {
            _system.KeyboardEvent(key, 0, 0, UIntPtr.Zero);
        }

        private static void KeyUp(byte key)
        {
            _system.KeyboardEvent(key, 0, KEYEVENTF_KEYUP, UIntPtr.Zero);
        }

        // Typed as Unicode key events in one call, so no other input lands in the middle and
        // the clipboard is left alone.
        private static void SendUnicode(string text)
        {
            if (string.IsNullOrEmpty(text))
            {
                return;
            }

            INPUT[] inputs = UnicodeEvents(text);
            uint inserted = _system.SendInput(inputs);
            if (inserted < (uint)inputs.Length)
            {
                throw new InvalidOperationException("텍스트 입력을 완료하지 못했습니다.");
            }
        }

        public static INPUT[] UnicodeEvents(string text)
        {
            INPUT[] inputs = new INPUT[text.Length * 2];
            for (int i = 0; i < text.Length; i++)
            {
                inputs[2 * i] = UnicodeEvent(text[i], KEYEVENTF_UNICODE);
                inputs[2 * i + 1] = UnicodeEvent(text[i], KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
            }

            return inputs;
        }

        private static INPUT UnicodeEvent(char unit, uint flags)
        {
            INPUT input = new INPUT();
            input.type = INPUT_KEYBOARD;
            input.u.ki.wVk = 0;
            input.u.ki.wScan = unit;
            input.u.ki.dwFlags = flags;
            input.u.ki.time = 0;
            input.u.ki.dwExtraInfo = IntPtr.Zero;
            return input;
        }

        // Web KeyboardEvent code names to Windows virtual keys; 0 when there is none.
        private static int VirtualKey(string code)
        {
            if (code == null)
            {
                return 0;
            }

            if (code.Length == 4 && code.StartsWith("Key", StringComparison.Ordinal))
            {
                return ByteKey(code[3]);
            }

            if (code.Length == 6 && code.StartsWith("Digit", StringComparison.Ordinal))
            {
                return ByteKey(code[5]);
            }

            if (code.Length == 7 && code.StartsWith("Numpad", StringComparison.Ordinal) && code[6] >= '0' && code[6] <= '9')
            {
                return 0x60 + (code[6] - '0');
            }

            if (code.Length >= 2 && code.Length <= 3 && code[0] == 'F' && code[1] != '0')
            {
                int number;
                if (int.TryParse(code.Substring(1), NumberStyles.None, CultureInfo.InvariantCulture, out number) && number >= 1 && number <= 12)
                {
                    return 0x70 + number - 1;
                }
            }

            switch (code)
            {
                case "Enter":
                case "NumpadEnter":
                    return 0x0D;
                case "Escape": return 0x1B;
                case "Tab": return 0x09;
                case "Backspace": return 0x08;
                case "Delete": return 0x2E;
                case "Insert": return 0x2D;
                case "Home": return 0x24;
                case "End": return 0x23;
                case "PageUp": return 0x21;
                case "PageDown": return 0x22;
                case "ArrowLeft": return 0x25;
                case "ArrowUp": return 0x26;
                case "ArrowRight": return 0x27;
                case "ArrowDown": return 0x28;
                case "Space": return 0x20;
                case "Minus": return 0xBD;
                case "Equal": return 0xBB;
                case "BracketLeft": return 0xDB;
                case "BracketRight": return 0xDD;
                case "Backslash": return 0xDC;
                case "Semicolon": return 0xBA;
                case "Quote": return 0xDE;
                case "Comma": return 0xBC;
                case "Period": return 0xBE;
                case "Slash": return 0xBF;
                case "Backquote": return 0xC0;
                default: return 0;
            }
        }

        // A virtual key is one byte; a character beyond it cannot name a key.
        private static int ByteKey(char c)
        {
            return c > 0 && c < 0xFF ? c : 0;
        }

        private static double GetDouble(Dictionary<string, object> payload, string key)
        {
            return CommandPayload.GetDecimal(payload, key);
        }

        private static bool GetBool(Dictionary<string, object> payload, string key)
        {
            return CommandPayload.GetFlag(payload, key);
        }

        private static double Clamp01(double value)
        {
            return value < 0 ? 0 : (value > 1 ? 1 : value);
        }
    }
}
