namespace KaveloRemote.AgentCore.EngineTests
{
    using System;
    using System.Collections.Generic;
    using NUnit.Framework;

    internal sealed class FakeCommandTarget : ICommandTarget
    {
        public string Status = "ACTIVE";
        public readonly List<string> Permissions = new List<string>();
        public readonly List<string> Calls = new List<string>();
        public Exception InjectionFailure;

        public string SessionStatus
        {
            get { return Status; }
        }

        public bool HasPermission(string permission)
        {
            return Permissions.Contains(permission);
        }

        public void ApplyStreamPreference(string mode)
        {
            Calls.Add("preference " + mode);
        }

        public void BeginCustomerFileSelection(string requestId, long maxBytes)
        {
            Calls.Add("select " + requestId + " " + maxBytes);
        }

        public void InjectInput(string type, Dictionary<string, object> payload)
        {
            Calls.Add("inject " + type);
            if (InjectionFailure != null)
            {
                throw InjectionFailure;
            }
        }
    }

    [TestFixture]
    public class CommandExecutorTests
    {
        private const string Paused = "고객이 제어를 일시중지했습니다.";

        // status, granted permissions, command type, ok, message, what reached the session
        [TestCase("ACTIVE", "CONTROL_INPUT", "MOUSE_MOVE", true, "완료", "inject MOUSE_MOVE")]
        [TestCase("ACTIVE", "CONTROL_INPUT", "KEY_PRESS", true, "완료", "inject KEY_PRESS")]
        [TestCase("ACTIVE", "CONTROL_INPUT", "DRAG", true, "완료", "inject DRAG")]
        [TestCase("ACTIVE", "VIEW_SCREEN", "MOUSE_BUTTON", false, "입력 제어 권한이 없습니다.", "")]
        [TestCase("ACTIVE", "control_input", "MOUSE_BUTTON", false, "입력 제어 권한이 없습니다.", "")]
        [TestCase("PAUSED", "CONTROL_INPUT", "MOUSE_MOVE", false, Paused, "")]
        [TestCase("", "CONTROL_INPUT", "MOUSE_MOVE", false, Paused, "")]
        [TestCase("WAITING", "CONTROL_INPUT", "DRAG", false, Paused, "")]
        [TestCase("PAUSED", "", "KEY_PRESS", false, Paused, "")]               // the pause is named first
        [TestCase("ACTIVE", "CONTROL_INPUT", "TEXT_PASTE", false, "텍스트 입력 권한이 없습니다.", "")]
        [TestCase("ACTIVE", "CONTROL_INPUT CLIPBOARD_TEXT", "TEXT_PASTE", true, "완료", "inject TEXT_PASTE")]
        [TestCase("ACTIVE", "CLIPBOARD_TEXT", "TEXT_PASTE", false, "입력 제어 권한이 없습니다.", "")]
        [TestCase("ACTIVE", "RECEIVE_FILES", "REQUEST_FILE_UPLOAD", true, "고객 파일 선택 요청 표시", "select r-7 20971520")]
        [TestCase("ACTIVE", "CONTROL_INPUT", "REQUEST_FILE_UPLOAD", false, "고객 파일 받기 권한이 없습니다.", "")]
        [TestCase("PAUSED", "RECEIVE_FILES", "REQUEST_FILE_UPLOAD", false, "원격지원 진행 중에만 파일을 보낼 수 있습니다.", "")]
        [TestCase("PAUSED", "", "SET_STREAM_PROFILE", true, "화질 모드 FAST", "preference FAST")]
        [TestCase("COMPLETED", "", "SET_STREAM_PROFILE", true, "화질 모드 FAST", "preference FAST")]
        public void Rules(string status, string permissions, string type, bool ok, string message, string effect)
        {
            FakeCommandTarget target = new FakeCommandTarget();
            target.Status = status;
            target.Permissions.AddRange(permissions.Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries));
            Dictionary<string, object> payload = InputInjectorTests.Payload("mode", "fast", "requestId", "r-7");
            Dictionary<string, object> result = CommandExecutor.Run(Command(42, type, payload), target, CustomerTexts());

            CollectionAssert.AreEqual(new[] { "commandId", "ok", "message" }, result.Keys);
            Assert.AreEqual("42", result["commandId"]);
            Assert.AreEqual(ok, result["ok"]);
            Assert.AreEqual(message, result["message"]);
            CollectionAssert.AreEqual(effect.Length == 0 ? new string[0] : new[] { effect }, target.Calls);
        }

        [TestCase("SHARP")]
        [TestCase("balanced")]
        [TestCase("Auto")]
        public void StreamModesAreTakenInUpperCase(string mode)
        {
            FakeCommandTarget target = new FakeCommandTarget();
            Dictionary<string, object> result = CommandExecutor.Run(
                Command("c1", "SET_STREAM_PROFILE", InputInjectorTests.Payload("mode", mode)), target, CustomerTexts());
            Assert.AreEqual(true, result["ok"]);
            Assert.AreEqual("화질 모드 " + mode.ToUpperInvariant(), result["message"]);
            CollectionAssert.AreEqual(new[] { "preference " + mode.ToUpperInvariant() }, target.Calls);
        }

        [TestCase("ULTRA")]
        [TestCase("")]
        [TestCase(null)]
        public void UnknownStreamModesAreRefused(string mode)
        {
            FakeCommandTarget target = new FakeCommandTarget();
            Dictionary<string, object> payload = mode == null ? null : InputInjectorTests.Payload("mode", mode);
            Dictionary<string, object> result = CommandExecutor.Run(Command("c1", "SET_STREAM_PROFILE", payload), target, CustomerTexts());
            Assert.AreEqual(false, result["ok"]);
            Assert.AreEqual("화질 모드가 올바르지 않습니다.", result["message"]);
            Assert.IsEmpty(target.Calls);
        }

        // "maxFileBytes" as sent -> the limit handed to the file selection
        [TestCase(null, 20971520L)]
        [TestCase(1024, 1024L)]
        [TestCase("2048", 2048L)]
        [TestCase(0, 0L)]
        [TestCase(-5, 0L)]
        [TestCase(3000000000L, 20971520L)]
        [TestCase(1.5, 20971520L)]
        [TestCase(true, 20971520L)]
        public void FileRequestLimit(object maxFileBytes, long expected)
        {
            FakeCommandTarget target = new FakeCommandTarget();
            target.Permissions.Add("RECEIVE_FILES");
            Dictionary<string, object> payload = InputInjectorTests.Payload("requestId", "abc");
            if (maxFileBytes != null)
            {
                payload["maxFileBytes"] = maxFileBytes;
            }

            CommandExecutor.Run(Command(1, "REQUEST_FILE_UPLOAD", payload), target, CustomerTexts());
            CollectionAssert.AreEqual(new[] { "select abc " + expected }, target.Calls);
        }

        [Test]
        public void InjectorFailureBecomesTheMessage()
        {
            FakeCommandTarget target = new FakeCommandTarget();
            target.Permissions.Add("CONTROL_INPUT");
            target.InjectionFailure = new InvalidOperationException("지원하지 않는 키입니다: F13");
            Dictionary<string, object> result = CommandExecutor.Run(Command("9", "KEY_PRESS", null), target, CustomerTexts());
            Assert.AreEqual(false, result["ok"]);
            Assert.AreEqual("지원하지 않는 키입니다: F13", result["message"]);
        }

        [Test]
        public void AgentTextsComeFromTheHost()
        {
            CommandTexts pos = new CommandTexts();
            pos.DefaultMessage = string.Empty;
            pos.FileSelectionShown = "POS 파일 선택 요청 표시";
            pos.ControlPaused = "POS에서 원격 제어가 일시중지되었습니다.";
            FakeCommandTarget target = new FakeCommandTarget();
            target.Permissions.AddRange(new[] { "CONTROL_INPUT", "RECEIVE_FILES" });

            Assert.AreEqual(string.Empty, CommandExecutor.Run(Command(1, "MOUSE_MOVE", null), target, pos)["message"]);
            Assert.AreEqual("POS 파일 선택 요청 표시", CommandExecutor.Run(Command(2, "REQUEST_FILE_UPLOAD", null), target, pos)["message"]);
            target.Status = "PAUSED";
            Assert.AreEqual("POS에서 원격 제어가 일시중지되었습니다.", CommandExecutor.Run(Command(3, "MOUSE_MOVE", null), target, pos)["message"]);
        }

        [Test]
        public void OddCommandsStillGetAResult()
        {
            FakeCommandTarget target = new FakeCommandTarget();
            target.Permissions.Add("CONTROL_INPUT");
            Dictionary<string, object> command = new Dictionary<string, object>();
            command["payload"] = "not an object";
            Dictionary<string, object> result = CommandExecutor.Run(command, target, CustomerTexts());
            Assert.AreEqual(string.Empty, result["commandId"]);
            Assert.AreEqual(true, result["ok"], "the injector decides about an empty type");
            CollectionAssert.AreEqual(new[] { "inject " }, target.Calls);

            Assert.AreEqual("7.5", CommandExecutor.Run(Command(7.5m, "X", null), target, CustomerTexts())["commandId"]);
        }

        private static CommandTexts CustomerTexts()
        {
            CommandTexts texts = new CommandTexts();
            texts.DefaultMessage = "완료";
            texts.FileSelectionShown = "고객 파일 선택 요청 표시";
            texts.ControlPaused = Paused;
            return texts;
        }

        private static Dictionary<string, object> Command(object id, string type, Dictionary<string, object> payload)
        {
            Dictionary<string, object> command = new Dictionary<string, object>();
            command["id"] = id;
            command["type"] = type;
            if (payload != null)
            {
                command["payload"] = payload;
            }

            return command;
        }
    }
}
