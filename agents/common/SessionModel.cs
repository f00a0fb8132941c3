namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections.Generic;
    using System.Globalization;

    /// <summary>The agent's local copy of a server session.</summary>
    public sealed class SessionModel
    {
        public string Id = string.Empty;
        public string OperatorDisplayName = string.Empty;
        public string StoreName = string.Empty;
        public string Status = string.Empty;
        public string CustomerLabel = string.Empty;
        public List<string> Permissions = new List<string>();

        public static SessionModel FromDictionary(Dictionary<string, object> session)
        {
            SessionModel model = new SessionModel();
            model.Id = JsonValue.GetString(session, "id");
            model.OperatorDisplayName = JsonValue.GetString(session, "operatorDisplayName");
            model.StoreName = JsonValue.GetString(session, "storeName");
            model.Status = JsonValue.GetString(session, "status");
            model.CustomerLabel = JsonValue.GetString(session, "customerLabel");
            foreach (object item in JsonValue.GetList(session, "requestedPermissions"))
            {
                string name = item == null ? string.Empty : Convert.ToString(item, CultureInfo.InvariantCulture);
                if (!string.IsNullOrEmpty(name))
                {
                    model.Permissions.Add(name);
                }
            }
            return model;
        }

        public bool HasPermission(string name)
        {
            return Permissions.Contains(name);
        }

        public static bool IsClosedStatus(string status)
        {
            return status == "COMPLETED" || status == "CANCELLED" || status == "REJECTED" || status == "EXPIRED";
        }
    }
}
