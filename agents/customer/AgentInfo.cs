namespace KaveloRemote.AgentCore
{
    /// <summary>The customer agent's identity as the shared classes use it.</summary>
    internal static class AgentInfo
    {
        public const string Version = "0.5.10.17";
        public const string UserAgent = "KaveloRemote-CustomerAgent/0.5.10.17";
        public const string NetworkErrorMessage = "원격지원 서버에 연결하지 못했습니다. 서버 주소와 네트워크를 확인해 주세요.";
    }
}
