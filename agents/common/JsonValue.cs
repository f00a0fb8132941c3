namespace KaveloRemote.AgentCore
{
    using System;
    using System.Collections;
    using System.Collections.Generic;
    using System.Globalization;
    using System.Web.Script.Serialization;

    /// <summary>Lenient readers over parsed JSON: a missing or oddly typed value never throws.</summary>
    public static class JsonValue
    {
        public static object Parse(string text)
        {
            return new JavaScriptSerializer().DeserializeObject(text);
        }

        public static string Serialize(object value)
        {
            return new JavaScriptSerializer().Serialize(value);
        }

        public static Dictionary<string, object> AsDictionary(object value)
        {
            Dictionary<string, object> dictionary = value as Dictionary<string, object>;
            return dictionary ?? new Dictionary<string, object>();
        }

        public static Dictionary<string, object> GetDictionary(Dictionary<string, object> source, string key)
        {
            object value;
            if (source == null || key == null || !source.TryGetValue(key, out value))
            {
                return new Dictionary<string, object>();
            }
            return AsDictionary(value);
        }

        public static string GetString(Dictionary<string, object> source, string key)
        {
            object value;
            if (source == null || key == null || !source.TryGetValue(key, out value) || value == null)
            {
                return string.Empty;
            }
            return Convert.ToString(value, CultureInfo.InvariantCulture) ?? string.Empty;
        }

        public static int GetInt(Dictionary<string, object> source, string key, int fallback)
        {
            object value;
            if (source == null || key == null || !source.TryGetValue(key, out value) || value == null || value is bool)
            {
                return fallback;
            }
            int result;
            string text = Convert.ToString(value, CultureInfo.InvariantCulture);
            if (int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out result))
            {
                return result;
            }
            return fallback;
        }

        public static List<object> GetList(Dictionary<string, object> source, string key)
        {
            List<object> result = new List<object>();
            object value;
            if (source == null || key == null || !source.TryGetValue(key, out value) || value == null || value is string)
            {
                return result;
            }
            IEnumerable items = value as IEnumerable;
            if (items != null && !(value is IDictionary))
            {
                foreach (object item in items)
                {
                    result.Add(item);
                }
            }
            return result;
        }
    }
}
