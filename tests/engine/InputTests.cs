namespace KaveloRemote.AgentCore.EngineTests
{
    using System;
    using System.Collections.Generic;
    using System.Drawing;
    using System.Globalization;
    using System.Runtime.InteropServices;
    using System.Threading;
    using NUnit.Framework;

    // Stands where user32 stands and writes down every call as the system would receive it.
    internal sealed class RecordingInputSystem : IInputSystem
    {
        public Rectangle Screen = new Rectangle(0, 0, 1920, 1080);
        public bool CursorAccepted = true;
        public uint Inserted = uint.MaxValue;
        public readonly List<string> Calls = new List<string>();
        public INPUT[] LastInputs;

        public Rectangle VirtualScreen()
        {
            return Screen;
        }

        public bool SetCursorPos(int x, int y)
        {
            Calls.Add("cursor " + x + "," + y);
            return CursorAccepted;
        }

        public void MouseEvent(uint flags, int dx, int dy, int data, UIntPtr extraInfo)
        {
            Calls.Add(string.Format("mouse 0x{0:X4} {1} {2} {3} {4}", flags, dx, dy, data, extraInfo));
        }

        public void KeyboardEvent(byte virtualKey, byte scanCode, uint flags, UIntPtr extraInfo)
        {
            Calls.Add(string.Format("key 0x{0:X2} {1} {2} {3}", virtualKey, scanCode, flags, extraInfo));
        }

        public uint SendInput(INPUT[] inputs)
        {
            Calls.Add("send " + inputs.Length);
            LastInputs = inputs;
            return Inserted == uint.MaxValue ? (uint)inputs.Length : Inserted;
        }

        public void Pause(int milliseconds)
        {
            Calls.Add("pause " + milliseconds);
        }
    }

    [TestFixture]
    public class InputInjectorTests
    {
        private RecordingInputSystem _system;

        [SetUp]
        public void SetUp()
        {
            _system = new RecordingInputSystem();
            InputInjector.InputSystem = _system;
        }

        [TearDown]
        public void TearDown()
        {
            InputInjector.InputSystem = null;
        }

        // Screen left, top, width, height; x and y as sent; the cursor position expected.
        [TestCase(0, 0, 1920, 1080, 1.0, 1.0, 1919, 1079)]
        [TestCase(0, 0, 1920, 1080, 0.5, 0.5, 960, 540)]        // 959.5 and 539.5 round to even
        [TestCase(0, 0, 1920, 1080, -0.2, 1.7, 0, 1079)]        // clamped
        [TestCase(-1920, 0, 3840, 1080, 0.0, 0.0, -1920, 0)]    // a monitor to the left
        [TestCase(-1920, -200, 3840, 1280, 0.75, 0.5, 959, 440)] // 2879.25 -> 2879; 639.5 -> 640
        [TestCase(0, 0, 3, 3, 0.25, 0.75, 0, 2)]                // 0.5 -> 0 and 1.5 -> 2: halves to even
        [TestCase(100, 50, 0, 0, 0.7, 0.7, 100, 50)]            // degenerate screen
        public void PointerPlacement(int left, int top, int width, int height, double x, double y, int expectedX, int expectedY)
        {
            _system.Screen = new Rectangle(left, top, width, height);
            InputInjector.Execute("MOUSE_MOVE", Payload("x", x, "y", y));
            CollectionAssert.AreEqual(new[] { "cursor " + expectedX + "," + expectedY }, _system.Calls);
        }

        [TestCase("0.5", "0.25", "cursor 960,270")]
        [TestCase("1", "1e0", "cursor 1919,1079")]
        [TestCase("0,5", "abc", "cursor 0,0")]                  // a decimal comma is not a number here
        [TestCase("NaN", "Infinity", "cursor 0,0")]
        public void DecimalTextIsReadTheSameEverywhere(string x, string y, string expected)
        {
            CultureInfo saved = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            try
            {
                InputInjector.Execute("MOUSE_MOVE", Payload("x", x, "y", y));
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = saved;
            }

            CollectionAssert.AreEqual(new[] { expected }, _system.Calls);
        }

        [Test]
        public void MissingCoordinatesMeanTheTopLeftCorner()
        {
            _system.Screen = new Rectangle(-1280, -100, 3200, 1180);
            InputInjector.Execute("MOUSE_MOVE", null);
            CollectionAssert.AreEqual(new[] { "cursor -1280,-100" }, _system.Calls);
        }

        [Test]
        public void RefusedCursorFailsTheCommand()
        {
            _system.CursorAccepted = false;
            Exception ex = Assert.Throws<InvalidOperationException>(
                delegate { InputInjector.Execute("MOUSE_BUTTON", Payload("x", 0.1, "y", 0.1)); });
            Assert.AreEqual("마우스 위치를 변경하지 못했습니다.", ex.Message);
            Assert.AreEqual(1, _system.Calls.Count, "no click after a failed move");
        }

        [TestCase(null, null, new[] { "mouse 0x0002 0 0 0 0", "mouse 0x0004 0 0 0 0" })]
        [TestCase("left", "click", new[] { "mouse 0x0002 0 0 0 0", "mouse 0x0004 0 0 0 0" })]
        [TestCase("RIGHT", "DOWN", new[] { "mouse 0x0008 0 0 0 0" })]
        [TestCase("right", "up", new[] { "mouse 0x0010 0 0 0 0" })]
        [TestCase("middle", null, new[] { "mouse 0x0020 0 0 0 0", "mouse 0x0040 0 0 0 0" })]
        [TestCase("back", "HOLD", new[] { "mouse 0x0002 0 0 0 0", "mouse 0x0004 0 0 0 0" })]
        [TestCase(null, "double_click", new[] { "mouse 0x0002 0 0 0 0", "mouse 0x0004 0 0 0 0", "pause 90", "mouse 0x0002 0 0 0 0", "mouse 0x0004 0 0 0 0" })]
        public void Buttons(string button, string action, string[] expected)
        {
            Dictionary<string, object> payload = Payload("x", 1.0, "y", 0.0);
            if (button != null)
            {
                payload["button"] = button;
            }

            if (action != null)
            {
                payload["action"] = action;
            }

            InputInjector.Execute("MOUSE_BUTTON", payload);
            Assert.AreEqual("cursor 1919,0", _system.Calls[0], "the pointer moves first");
            CollectionAssert.AreEqual(expected, _system.Calls.GetRange(1, _system.Calls.Count - 1));
        }

        [TestCase(120, "mouse 0x0800 0 0 120 0")]
        [TestCase(-240, "mouse 0x0800 0 0 -240 0")]
        [TestCase("360", "mouse 0x0800 0 0 360 0")]
        [TestCase(2.5, "mouse 0x0800 0 0 0 0")]
        [TestCase(null, "mouse 0x0800 0 0 0 0")]
        public void Wheel(object delta, string expected)
        {
            Dictionary<string, object> payload = Payload("x", 0.5, "y", 0.5);
            if (delta != null)
            {
                payload["delta"] = delta;
            }

            InputInjector.Execute("MOUSE_WHEEL", payload);
            CollectionAssert.AreEqual(new[] { "cursor 960,540", expected }, _system.Calls);
        }

        [TestCase("KeyC", 0x43)]
        [TestCase("KeyA", 0x41)]
        [TestCase("KeyZ", 0x5A)]
        [TestCase("Digit0", 0x30)]
        [TestCase("Digit9", 0x39)]
        [TestCase("Numpad0", 0x60)]
        [TestCase("Numpad9", 0x69)]
        [TestCase("F1", 0x70)]
        [TestCase("F12", 0x7B)]
        [TestCase("Enter", 0x0D)]
        [TestCase("NumpadEnter", 0x0D)]
        [TestCase("Escape", 0x1B)]
        [TestCase("Tab", 0x09)]
        [TestCase("Backspace", 0x08)]
        [TestCase("Delete", 0x2E)]
        [TestCase("Insert", 0x2D)]
        [TestCase("Home", 0x24)]
        [TestCase("End", 0x23)]
        [TestCase("PageUp", 0x21)]
        [TestCase("PageDown", 0x22)]
        [TestCase("ArrowLeft", 0x25)]
        [TestCase("ArrowUp", 0x26)]
        [TestCase("ArrowRight", 0x27)]
        [TestCase("ArrowDown", 0x28)]
        [TestCase("Space", 0x20)]
        [TestCase("Minus", 0xBD)]
        [TestCase("Equal", 0xBB)]
        [TestCase("BracketLeft", 0xDB)]
        [TestCase("BracketRight", 0xDD)]
        [TestCase("Backslash", 0xDC)]
        [TestCase("Semicolon", 0xBA)]
        [TestCase("Quote", 0xDE)]
        [TestCase("Comma", 0xBC)]
        [TestCase("Period", 0xBE)]
        [TestCase("Slash", 0xBF)]
        [TestCase("Backquote", 0xC0)]
        public void KeyNames(string code, int virtualKey)
        {
            InputInjector.Execute("KEY_PRESS", Payload("code", code));
            string vk = string.Format("0x{0:X2}", virtualKey);
            CollectionAssert.AreEqual(new[] { "key " + vk + " 0 0 0", "key " + vk + " 0 2 0" }, _system.Calls);
        }

        [TestCase("F13")]
        [TestCase("F0")]
        [TestCase("F01")]
        [TestCase("ControlLeft")]
        [TestCase("keya")]
        [TestCase("KeyAB")]
        [TestCase("NumpadAdd")]
        [TestCase("MetaLeft")]
        [TestCase("CapsLock")]
        [TestCase("Key가")]
        [TestCase("")]
        public void UnknownKeysAreRefused(string code)
        {
            Exception ex = Assert.Throws<InvalidOperationException>(
                delegate { InputInjector.Execute("KEY_PRESS", Payload("code", code)); });
            Assert.AreEqual("지원하지 않는 키입니다: " + code, ex.Message);
            Assert.IsEmpty(_system.Calls);
        }

        [Test]
        public void ModifiersWrapTheKeyInOrder()
        {
            InputInjector.Execute("KEY_PRESS", Payload("code", "KeyC", "ctrlKey", true));
            CollectionAssert.AreEqual(
                new[] { "key 0x11 0 0 0", "key 0x43 0 0 0", "key 0x43 0 2 0", "key 0x11 0 2 0" },
                _system.Calls);

            _system.Calls.Clear();
            Dictionary<string, object> all = Payload("code", "Tab", "ctrlKey", "TRUE", "altKey", "true", "shiftKey", true);
            all["metaKey"] = true;
            InputInjector.Execute("KEY_PRESS", all);
            CollectionAssert.AreEqual(
                new[]
                {
                    "key 0x11 0 0 0", "key 0x12 0 0 0", "key 0x10 0 0 0",
                    "key 0x09 0 0 0", "key 0x09 0 2 0",
                    "key 0x10 0 2 0", "key 0x12 0 2 0", "key 0x11 0 2 0",
                },
                _system.Calls);
        }

        [TestCase(1)]
        [TestCase("yes")]
        [TestCase("false")]
        [TestCase(false)]
        public void OnlyTrueCountsAsAModifier(object flag)
        {
            InputInjector.Execute("KEY_PRESS", Payload("code", "KeyA", "shiftKey", flag));
            CollectionAssert.AreEqual(new[] { "key 0x41 0 0 0", "key 0x41 0 2 0" }, _system.Calls);
        }

        [Test]
        public void TextIsOneCallOfUnicodeEvents()
        {
            string text = "가a\r\n😀";
            InputInjector.Execute("TEXT_PASTE", Payload("text", text));
            CollectionAssert.AreEqual(new[] { "send 12" }, _system.Calls);
            INPUT[] inputs = _system.LastInputs;
            for (int i = 0; i < text.Length; i++)
            {
                AssertUnicode(inputs[2 * i], text[i], 0x0004);
                AssertUnicode(inputs[2 * i + 1], text[i], 0x0006);
            }

            Assert.AreEqual(0xD83D, inputs[8].u.ki.wScan, "a surrogate pair goes as its two code units");
            Assert.AreEqual(0xDE00, inputs[10].u.ki.wScan);
        }

        [Test]
        public void EmptyTextTypesNothing()
        {
            InputInjector.Execute("TEXT_PASTE", Payload("text", string.Empty));
            InputInjector.Execute("TEXT_PASTE", null);
            Assert.IsEmpty(_system.Calls);
        }

        [Test]
        public void TextCutShortByTheSystemFails()
        {
            _system.Inserted = 3;
            Exception ex = Assert.Throws<InvalidOperationException>(
                delegate { InputInjector.Execute("TEXT_PASTE", Payload("text", "abc")); });
            Assert.AreEqual("텍스트 입력을 완료하지 못했습니다.", ex.Message);
        }

        [TestCase("CLIPBOARD_SET")]
        [TestCase("mouse_move")]
        [TestCase("")]
        public void UnknownTypesAreRefused(string type)
        {
            Exception ex = Assert.Throws<InvalidOperationException>(delegate { InputInjector.Execute(type, null); });
            Assert.AreEqual("지원하지 않는 입력 명령입니다.", ex.Message);
        }

        [Test]
        public void InputRecordHasTheSystemsLayout()
        {
            // 64-bit: type, 4 bytes of padding, a 32-byte union; 32-bit: 4 + 24.
            int expected = IntPtr.Size == 8 ? 40 : 28;
            Assert.AreEqual(expected, Marshal.SizeOf(typeof(INPUT)));
            Assert.AreEqual(IntPtr.Size == 8 ? 8 : 4, (int)Marshal.OffsetOf(typeof(INPUT), "u"));
            Assert.AreEqual(4, (int)Marshal.OffsetOf(typeof(KEYBDINPUT), "dwFlags"));
        }

        private static void AssertUnicode(INPUT input, char unit, uint flags)
        {
            Assert.AreEqual(1u, input.type);
            Assert.AreEqual(0, input.u.ki.wVk);
            Assert.AreEqual((ushort)unit, input.u.ki.wScan);
            Assert.AreEqual(flags, input.u.ki.dwFlags);
            Assert.AreEqual(0u, input.u.ki.time);
            Assert.AreEqual(IntPtr.Zero, input.u.ki.dwExtraInfo);
        }

        internal static Dictionary<string, object> Payload(params object[] pairs)
        {
            Dictionary<string, object> payload = new Dictionary<string, object>();
            for (int i = 0; i < pairs.Length; i += 2)
            {
                payload[(string)pairs[i]] = pairs[i + 1];
            }

            return payload;
        }
    }
}
