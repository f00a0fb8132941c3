namespace KaveloRemote.AgentCore
{
    using System;
    using System.Drawing;
    using System.Runtime.InteropServices;
    using System.Threading;
    using System.Windows.Forms;

    // The system's INPUT record: a 32-bit type, then the union at the platform's natural
    // alignment (offset 8 and 40 bytes in all on 64-bit Windows, offset 4 and 28 bytes on 32-bit).
    [StructLayout(LayoutKind.Sequential)]
    public struct INPUT
    {
        public uint type;
        public InputUnion u;
    }

    [StructLayout(LayoutKind.Explicit)]
    public struct InputUnion
    {
        [FieldOffset(0)] public MOUSEINPUT mi;
        [FieldOffset(0)] public KEYBDINPUT ki;
        [FieldOffset(0)] public HARDWAREINPUT hi;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct MOUSEINPUT
    {
        public int dx;
        public int dy;
        public uint mouseData;
        public uint dwFlags;
        public uint time;
        public IntPtr dwExtraInfo;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct KEYBDINPUT
    {
        public ushort wVk;
        public ushort wScan;
        public uint dwFlags;
        public uint time;
        public IntPtr dwExtraInfo;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct HARDWAREINPUT
    {
        public uint uMsg;
        public ushort wParamL;
        public ushort wParamH;
    }

    // Everything the injector asks of the system. The engine's logic builds the arguments;
    // the Windows side passes them on unchanged, so tests can record what the system would get.
    public interface IInputSystem
    {
        Rectangle VirtualScreen();
        bool SetCursorPos(int x, int y);
        void MouseEvent(uint flags, int dx, int dy, int data, UIntPtr extraInfo);
        void KeyboardEvent(byte virtualKey, byte scanCode, uint flags, UIntPtr extraInfo);
        uint SendInput(INPUT[] inputs);
        void Pause(int milliseconds);
    }

    public sealed class User32InputSystem : IInputSystem
    {
        public Rectangle VirtualScreen()
        {
            return SystemInformation.VirtualScreen;
        }

        public bool SetCursorPos(int x, int y)
        {
            return NativeInput.SetCursorPos(x, y);
        }

        public void MouseEvent(uint flags, int dx, int dy, int data, UIntPtr extraInfo)
        {
            NativeInput.mouse_event(flags, dx, dy, data, extraInfo);
        }

        public void KeyboardEvent(byte virtualKey, byte scanCode, uint flags, UIntPtr extraInfo)
        {
            NativeInput.keybd_event(virtualKey, scanCode, flags, extraInfo);
        }

        public uint SendInput(INPUT[] inputs)
        {
            return NativeInput.SendInput((uint)inputs.Length, inputs, Marshal.SizeOf(typeof(INPUT)));
        }

        public void Pause(int milliseconds)
        {
            Thread.Sleep(milliseconds);
        }

        private static class NativeInput
        {
            [DllImport("user32.dll", SetLastError = true)]
            [return: MarshalAs(UnmanagedType.Bool)]
            public static extern bool SetCursorPos(int x, int y);

            [DllImport("user32.dll")]
            public static extern void mouse_event(uint dwFlags, int dx, int dy, int dwData, UIntPtr dwExtraInfo);

            [DllImport("user32.dll")]
            public static extern void keybd_event(byte bVk, byte bScan, uint dwFlags, UIntPtr dwExtraInfo);

            [DllImport("user32.dll", SetLastError = true)]
            public static extern uint SendInput(uint nInputs, [MarshalAs(UnmanagedType.LPArray), In] INPUT[] pInputs, int cbSize);
        }
    }
}
