namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.Globalization;

    // What a command may touch in the session that runs it.
    public interface ICommandTarget
    {
        string SessionStatus { get; }

        // False when there is no session.
        bool HasPermission(string permission);

        void ApplyStreamPreference(string mode);

        void BeginCustomerFileSelection(string requestId, long maxBytes);

        void InjectInput(string type, Dictionary<string, object> payload);
    }

    // The texts in which the two agents differ.
    public sealed class CommandTexts
    {
        public string DefaultMessage;
        public string FileSelectionShown;
        public string ControlPaused;
    }

    // The rules of the command table: who may do what in which state, and what is reported.
    public static class CommandExecutor
    {
        public const int DefaultMaxFileBytes = 20 * 1024 * 1024;

        // Runs one command and returns the result to report ("commandId", "ok", "message").
        // Never throws: a command that cannot run is a result, not an error of the loop.
        public static Dictionary<string, object> Run(Dictionary<string, object> command, ICommandTarget target, CommandTexts texts)
        {
            string id = CommandPayload.GetText(command, "id");
            bool ok = true;
            string message = texts.DefaultMessage ?? string.Empty;
            try
            {
                string type = CommandPayload.GetText(command, "type");
                Dictionary<string, object> payload = null;
                object rawPayload;
                if (command != null && command.TryGetValue("payload", out rawPayload))
                {
                    payload = rawPayload as Dictionary<string, object>;
                }

                if (payload == null)
                {
                    payload = new Dictionary<string, object>();
                }

                message = Execute(type, payload, target, texts) ?? message;
            }
            catch (Exception ex)
            {
                ok = false;
                message = ex.Message;
            }

            Dictionary<string, object> result = new Dictionary<string, object>();
            result["commandId"] = id;
            result["ok"] = ok;
            result["message"] = message;
            return result;
        }

        // Returns the success message, or null for the agent's default one.
        private static string Execute(string type, Dictionary<string, object> payload, ICommandTarget target, CommandTexts texts)
        {
            if (type == "SET_STREAM_PROFILE")
            {
                string mode = CommandPayload.GetText(payload, "mode").ToUpperInvariant();
                if (mode != "SHARP" && mode != "BALANCED" && mode != "FAST" && mode != "AUTO")
                {
                    throw new InvalidOperationException("화질 모드가 올바르지 않습니다.");
                }

                target.ApplyStreamPreference(mode);
                return "화질 모드 " + mode;
            }

            bool active = target.SessionStatus == "ACTIVE";
            if (type == "REQUEST_FILE_UPLOAD")
            {
                if (!active)
                {
                    throw new InvalidOperationException("원격지원 진행 중에만 파일을 보낼 수 있습니다.");
                }

                if (!target.HasPermission("RECEIVE_FILES"))
                {
                    throw new InvalidOperationException("고객 파일 받기 권한이 없습니다.");
                }

                string requestId = CommandPayload.GetText(payload, "requestId");
                long maxBytes = Math.Max(0, CommandPayload.GetInt(payload, "maxFileBytes", DefaultMaxFileBytes));
                target.BeginCustomerFileSelection(requestId, maxBytes);
                return texts.FileSelectionShown;
            }

            if (!active)
            {
                throw new InvalidOperationException(texts.ControlPaused);
            }

            if (!target.HasPermission("CONTROL_INPUT"))
            {
                throw new InvalidOperationException("입력 제어 권한이 없습니다.");
            }

            if (type == "TEXT_PASTE" && !target.HasPermission("CLIPBOARD_TEXT"))
            {
                throw new InvalidOperationException("텍스트 입력 권한이 없습니다.");
            }

            target.InjectInput(type, payload);
            return null;
        }
    }

    // Lenient readers of command members: a missing or oddly typed value gives the fallback.
    public static class CommandPayload
    {
        public static string GetText(Dictionary<string, object> source, string key)
        {
            object value;
            if (source == null || key == null || !source.TryGetValue(key, out value) || value == null)
            {
                return string.Empty;
            }

            return Convert.ToString(value, CultureInfo.InvariantCulture);
        }

        // The value's text as a signed 32-bit integer: 8.5, true or 2^31 give the fallback.
        public static int GetInt(Dictionary<string, object> source, string key, int fallback)
        {
            int result;
            if (int.TryParse(GetText(source, key), NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out result))
            {
                return result;
            }

            return fallback;
        }

        // A JSON number, or text with a decimal point, read the same on every regional setting.
        public static double GetDecimal(Dictionary<string, object> source, string key)
        {
            object value;
            if (source == null || !source.TryGetValue(key, out value) || value == null || value is bool)
            {
                return 0;
            }

            double result;
            if (value is string)
            {
                if (!double.TryParse((string)value, NumberStyles.Float, CultureInfo.InvariantCulture, out result))
                {
                    return 0;
                }
            }
            else
            {
                try
                {
                    result = Convert.ToDouble(value, CultureInfo.InvariantCulture);
                }
                catch (Exception)
                {
                    return 0;
                }
            }

            return double.IsNaN(result) || double.IsInfinity(result) ? 0 : result;
        }

        public static bool GetFlag(Dictionary<string, object> source, string key)
        {
            object value;
            if (source == null || !source.TryGetValue(key, out value) || value == null)
            {
                return false;
            }

            if (value is bool)
            {
                return (bool)value;
            }

            string text = value as string;
            return text != null && string.Equals(text, "true", StringComparison.OrdinalIgnoreCase);
        }
    }
}
