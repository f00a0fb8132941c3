namespace KaveloRemoteCustomerAgent
{
    using System;

    /// <summary>Reads the access code that a start carries: "--code", a bare code or a link.</summary>
    internal static class LaunchArguments
    {
        public static bool IsAccessCode(string text)
        {
            if (text == null || text.Length != 6)
            {
                return false;
            }
            foreach (char c in text)
            {
                if (c < '0' || c > '9')
                {
                    return false;
                }
            }
            return true;
        }

        /// <summary>The trimmed text when it is an access code, else empty; used for every code that crosses a process boundary.</summary>
        public static string NormalizeForInterprocess(string text)
        {
            string trimmed = text == null ? string.Empty : text.Trim();
            return IsAccessCode(trimmed) ? trimmed : string.Empty;
        }

        public static string ExtractAccessCode(string[] args)
        {
            if (args == null)
            {
                return string.Empty;
            }
            for (int i = 0; i < args.Length; i++)
            {
                string arg = args[i] == null ? string.Empty : args[i].Trim();
                if (string.Equals(arg, "--code", StringComparison.OrdinalIgnoreCase) && i + 1 < args.Length)
                {
                    string next = NormalizeForInterprocess(args[i + 1]);
                    if (next.Length > 0)
                    {
                        return next;
                    }
                }
                string own = NormalizeForInterprocess(arg);
                if (own.Length > 0)
                {
                    return own;
                }
                if (arg.StartsWith("kaveloremote:", StringComparison.OrdinalIgnoreCase))
                {
                    string fromLink = ReadCodeFromLink(arg);
                    if (fromLink.Length > 0)
                    {
                        return fromLink;
                    }
                }
            }
            return string.Empty;
        }

        /// <summary>The first "code" piece of the link's query decides; host and path are ignored.</summary>
        public static string ReadCodeFromLink(string link)
        {
            try
            {
                Uri uri;
                if (!Uri.TryCreate(link, UriKind.Absolute, out uri))
                {
                    return string.Empty;
                }
                string query = uri.Query;
                if (query.StartsWith("?", StringComparison.Ordinal))
                {
                    query = query.Substring(1);
                }
                foreach (string piece in query.Split('&'))
                {
                    int equals = piece.IndexOf('=');
                    if (equals < 0)
                    {
                        continue;
                    }
                    string name = Uri.UnescapeDataString(piece.Substring(0, equals));
                    if (string.Equals(name, "code", StringComparison.OrdinalIgnoreCase))
                    {
                        return NormalizeForInterprocess(Uri.UnescapeDataString(piece.Substring(equals + 1)));
                    }
                }
            }
            catch (Exception)
            {
            }
            return string.Empty;
        }
    }
}
