namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.Drawing;
    using System.Threading;
    using System.Windows.Forms;

    /// <summary>One background loop of a session; it returns on cancellation or a terminal error.</summary>
    public delegate void SessionLoop(CancellationToken token);

    /// <summary>What the window that hosts a session gives the engine. Every member but
    /// SafeUi and InvokeOnUi is called on the window thread.</summary>
    public interface ISessionHost
    {
        /// <summary>Runs the action on the window thread: at once there, posted from a worker;
        /// nothing once the window is disposed; errors ignored.</summary>
        void SafeUi(Action action);

        /// <summary>Runs the call on the window thread and waits for its value (modal prompts).</summary>
        T InvokeOnUi<T>(Func<T> call);

        /// <summary>Owner of every message box and file dialog of the session.</summary>
        IWin32Window DialogOwner { get; }

        DialogResult ShowMessageBox(string text, string caption, MessageBoxButtons buttons, MessageBoxIcon icon, MessageBoxDefaultButton defaultButton);

        void RenderActive();

        void UpdateTechnicalStatus(Rectangle screen, string channel);

        void ShowActiveError(string message);

        void EnablePauseButton(bool enabled);

        void EnableEndButton(bool enabled);

        /// <summary>Called by StartRemoteLoops after the session members are reset.</summary>
        void OnRemoteLoopsStarting();

        /// <summary>The server or the operator closed the session; the loops are stopped.</summary>
        void OnServerClosed(string message);

        /// <summary>The user's end has been sent (or failed); the loops are stopped.</summary>
        void OnUserEnded(bool closeAfter);
    }

    /// <summary>Where the two agents' sessions differ: texts, the heartbeat's body and reading.
    /// Each agent fills one in its own files.</summary>
    public sealed class SessionFlavor
    {
        public string[] Capabilities = new string[0];
        public int HeartbeatGapMs = 2000;

        /// <summary>The members that precede "capabilities" in the heartbeat, given the screen object.</summary>
        public Func<Dictionary<string, object>, Dictionary<string, object>> HeartbeatMetadata;

        /// <summary>The session status of a heartbeat response.</summary>
        public Func<Dictionary<string, object>, string> HeartbeatStatus;

        /// <summary>Message for a terminal heartbeat error; null passes the server's message on.</summary>
        public string HeartbeatClosedMessage;

        /// <summary>Message for a terminal capture or command error; null passes the server's message on.</summary>
        public string LoopClosedMessage;

        public string ConnectedChannelText = string.Empty;
        public string PausedChannelText = string.Empty;

        /// <summary>Channel text after the given number of failed heartbeats.</summary>
        public Func<int, string> RetryChannelText;

        public string DefaultCommandMessage = string.Empty;
        public string FileRequestShownMessage = string.Empty;
        public string PausedRefusalMessage = string.Empty;

        public string EndQuestion = string.Empty;
        public string EndButtonReason = string.Empty;
    }
}
