namespace KaveloRemote.Tests
{
    using System;
    using System.Collections.Generic;
    using KaveloRemote.AgentCore;
    using KaveloRemoteCustomerAgent;
    using NUnit.Framework;

    [TestFixture]
    public class JsonValueTests
    {
        private static Dictionary<string, object> Parse(string json)
        {
            return JsonValue.AsDictionary(JsonValue.Parse(json));
        }

        [TestCase("{\"v\":12}", 12)]
        [TestCase("{\"v\":\"12\"}", 12)]
        [TestCase("{\"v\":-7}", -7)]
        [TestCase("{\"v\":8.5}", -1)]
        [TestCase("{\"v\":true}", -1)]
        [TestCase("{\"v\":null}", -1)]
        [TestCase("{\"v\":\"12a\"}", -1)]
        [TestCase("{\"v\":4294967296}", -1)]
        [TestCase("{\"other\":1}", -1)]
        public void GetIntReadsIntegersOnly(string json, int expected)
        {
            Assert.AreEqual(expected, JsonValue.GetInt(Parse(json), "v", -1));
        }

        [TestCase("{\"v\":\"텍스트\"}", "텍스트")]
        [TestCase("{\"v\":12}", "12")]
        [TestCase("{\"v\":8.5}", "8.5")]
        [TestCase("{\"v\":true}", "True")]
        [TestCase("{\"v\":false}", "False")]
        [TestCase("{\"v\":null}", "")]
        [TestCase("{}", "")]
        public void GetStringGivesTextForms(string json, string expected)
        {
            Assert.AreEqual(expected, JsonValue.GetString(Parse(json), "v"));
        }

        [TestCase("{\"v\":[\"a\",1,null]}", 3)]
        [TestCase("{\"v\":\"abc\"}", 0)]
        [TestCase("{\"v\":null}", 0)]
        [TestCase("{\"v\":5}", 0)]
        [TestCase("{}", 0)]
        public void GetListGivesElementsOfArraysOnly(string json, int count)
        {
            Assert.AreEqual(count, JsonValue.GetList(Parse(json), "v").Count);
        }

        [Test]
        public void NullSourcesAndWrongShapesGiveDefaults()
        {
            Assert.AreEqual(string.Empty, JsonValue.GetString(null, "v"));
            Assert.AreEqual(3, JsonValue.GetInt(null, "v", 3));
            Assert.AreEqual(0, JsonValue.GetList(null, "v").Count);
            Assert.AreEqual(0, JsonValue.GetDictionary(null, "v").Count);
            Assert.AreEqual(0, JsonValue.GetDictionary(Parse("{\"v\":[1]}"), "v").Count);
            Assert.AreEqual(0, JsonValue.AsDictionary("text").Count);
            Assert.AreEqual(1, JsonValue.GetDictionary(Parse("{\"v\":{\"a\":1}}"), "v").Count);
        }

        [Test]
        public void KeysAreCaseSensitive()
        {
            Assert.AreEqual(string.Empty, JsonValue.GetString(Parse("{\"Status\":\"ACTIVE\"}"), "status"));
        }
    }

    [TestFixture]
    public class SessionModelTests
    {
        private static SessionModel FromJson(string json)
        {
            return SessionModel.FromDictionary(JsonValue.AsDictionary(JsonValue.Parse(json)));
        }

        [Test]
        public void ReadsEveryField()
        {
            SessionModel model = FromJson("{\"id\":\"s1\",\"operatorDisplayName\":\"김상담\",\"storeName\":\"카벨로 본점\","
                + "\"status\":\"PENDING\",\"customerLabel\":\"PC1 POS\",\"requestedPermissions\":[\"VIEW_SCREEN\",\"CONTROL_INPUT\"]}");
            Assert.AreEqual("s1", model.Id);
            Assert.AreEqual("김상담", model.OperatorDisplayName);
            Assert.AreEqual("카벨로 본점", model.StoreName);
            Assert.AreEqual("PENDING", model.Status);
            Assert.AreEqual("PC1 POS", model.CustomerLabel);
            CollectionAssert.AreEqual(new[] { "VIEW_SCREEN", "CONTROL_INPUT" }, model.Permissions);
        }

        [TestCase("{}", new string[0])]
        [TestCase("{\"requestedPermissions\":\"VIEW_SCREEN\"}", new string[0])]
        [TestCase("{\"requestedPermissions\":null}", new string[0])]
        [TestCase("{\"requestedPermissions\":[\"B\",\"\",7,\"B\",null]}", new[] { "B", "7", "B" })]
        public void PermissionListIsLenient(string json, string[] expected)
        {
            CollectionAssert.AreEqual(expected, FromJson(json).Permissions);
        }

        [Test]
        public void MissingObjectGivesEmptyModel()
        {
            SessionModel model = SessionModel.FromDictionary(null);
            Assert.AreEqual(string.Empty, model.OperatorDisplayName);
            Assert.AreEqual(string.Empty, model.Status);
            Assert.IsNotNull(model.Permissions);
        }

        [Test]
        public void PermissionsMatchExactly()
        {
            SessionModel model = FromJson("{\"requestedPermissions\":[\"view_screen\",\"CONTROL_INPUT\"]}");
            Assert.IsFalse(model.HasPermission("VIEW_SCREEN"));
            Assert.IsTrue(model.HasPermission("CONTROL_INPUT"));
        }

        [TestCase("VIEW_SCREEN", "화면 보기")]
        [TestCase("CONTROL_INPUT", "마우스·키보드 제어")]
        [TestCase("CLIPBOARD_TEXT", "텍스트 입력")]
        [TestCase("SEND_FILES", "상담원이 파일 보내기 (파일별 승인)")]
        [TestCase("RECEIVE_FILES", "고객 파일 받기 (파일별 승인)")]
        [TestCase("ELEVATED_CONTROL", "관리자 권한 제어 (현재 미지원)")]
        [TestCase("REBOOT_RECONNECT", "재부팅 후 재연결 (현재 미지원)")]
        [TestCase("CUSTOM_THING", "CUSTOM_THING")]
        [TestCase("view_screen", "view_screen")]
        public void CustomerPermissionLabels(string name, string label)
        {
            Assert.AreEqual(label, SupportForm.PermissionLabel(name));
        }

        [Test]
        public void LabelsKeepOrderAndDuplicates()
        {
            CollectionAssert.AreEqual(new[] { "텍스트 입력", "화면 보기", "텍스트 입력" },
                SupportForm.PermissionLabels(new[] { "CLIPBOARD_TEXT", "VIEW_SCREEN", "CLIPBOARD_TEXT" }));
        }

        [TestCase(null, "-")]
        [TestCase("", "-")]
        [TestCase("  \t", "-")]
        [TestCase("김상담", "김상담")]
        public void SafeShowsDashForBlanks(string text, string expected)
        {
            Assert.AreEqual(expected, SupportForm.Safe(text));
        }

        [TestCase("COMPLETED", true)]
        [TestCase("CANCELLED", true)]
        [TestCase("REJECTED", true)]
        [TestCase("EXPIRED", true)]
        [TestCase("ACTIVE", false)]
        [TestCase("PAUSED", false)]
        [TestCase("completed", false)]
        [TestCase("", false)]
        public void ClosedStatuses(string status, bool closed)
        {
            Assert.AreEqual(closed, SessionModel.IsClosedStatus(status));
        }
    }
}
