namespace KaveloRemoteCustomerAgent
{
    using System;
    using System.Collections.Generic;
    using KaveloRemote.AgentCore;

    /// <summary>The customer agent's side of the session engine: its heartbeat, capabilities and texts.</summary>
    internal static class CustomerSession
    {
        public static readonly string[] Capabilities =
        {
            "SCREEN_JPEG", "SCREEN_JPEG_HD", "MOUSE_INPUT", "KEYBOARD_INPUT", "UNICODE_TEXT", "CUSTOMER_PAUSE",
            "AUTO_RECONNECT", "ADAPTIVE_QUALITY", "BIDIRECTIONAL_FILE_TRANSFER", "SHARP_TEXT_CAPTURE",
        };

        public static SessionFlavor CreateFlavor()
        {
            SessionFlavor flavor = new SessionFlavor();
            flavor.Capabilities = Capabilities;
            flavor.HeartbeatGapMs = 2000;
            flavor.HeartbeatMetadata = HeartbeatMetadata;
            flavor.HeartbeatStatus = delegate(Dictionary<string, object> response)
            {
                return JsonValue.GetString(response, "sessionStatus");
            };
            flavor.HeartbeatClosedMessage = null;
            flavor.LoopClosedMessage = null;
            flavor.DefaultCommandMessage = "완료";
            flavor.FileRequestShownMessage = "고객 파일 선택 요청 표시";
            flavor.PausedRefusalMessage = "고객이 제어를 일시중지했습니다.";
            flavor.EndQuestion = "원격지원을 종료하시겠습니까?\r\n종료 후에는 같은 번호로 다시 연결할 수 없습니다.";
            flavor.EndButtonReason = "고객이 Windows 에이전트에서 원격지원을 종료함";
            return flavor;
        }

        private static Dictionary<string, object> HeartbeatMetadata(Dictionary<string, object> screen)
        {
            Dictionary<string, object> body = new Dictionary<string, object>();
            body["agentVersion"] = AgentInfo.Version;
            body["platform"] = Environment.OSVersion.VersionString + " · " + (Environment.Is64BitOperatingSystem ? "64-bit" : "32-bit");
            body["machineName"] = Environment.MachineName;
            body["screen"] = screen;
            return body;
        }
    }

    internal sealed partial class SupportForm
    {
        public static string PermissionLabel(string name)
        {
            switch (name)
            {
                case "VIEW_SCREEN":
                    return "화면 보기";
                case "CONTROL_INPUT":
                    return "마우스·키보드 제어";
                case "CLIPBOARD_TEXT":
                    return "텍스트 입력";
                case "SEND_FILES":
                    return "상담원이 파일 보내기 (파일별 승인)";
                case "RECEIVE_FILES":
                    return "고객 파일 받기 (파일별 승인)";
                case "ELEVATED_CONTROL":
                    return "관리자 권한 제어 (현재 미지원)";
                case "REBOOT_RECONNECT":
                    return "재부팅 후 재연결 (현재 미지원)";
                default:
                    return name ?? string.Empty;
            }
        }

        public static List<string> PermissionLabels(IEnumerable<string> names)
        {
            List<string> labels = new List<string>();
            if (names != null)
            {
                foreach (string name in names)
                {
                    labels.Add(PermissionLabel(name));
                }
            }
            return labels;
        }

        public static string Safe(string text)
        {
            return text == null || text.Trim().Length == 0 ? "-" : text;
        }
    }
}
