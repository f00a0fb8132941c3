namespace KaveloRemote.Tests
{
    using System;
    using System.Runtime.InteropServices;
    using KaveloRemoteCustomerAgent;
    using NUnit.Framework;

    [TestFixture]
    public class LaunchArgumentsTests
    {
        [TestCase(new[] { "--code", "123456" }, "123456")]
        [TestCase(new[] { "--CODE", "654321" }, "654321")]
        [TestCase(new[] { "  123456  " }, "123456")]
        [TestCase(new[] { "--code=123456" }, "")]
        [TestCase(new[] { "--code", "12345x", "222333" }, "222333")]
        [TestCase(new[] { "--code" }, "")]
        [TestCase(new[] { "1234567" }, "")]
        [TestCase(new[] { "abcdef" }, "")]
        [TestCase(new[] { "１２３４５６" }, "")]
        [TestCase(new[] { "٠١٢٣٤٥" }, "")]
        [TestCase(new string[0], "")]
        [TestCase(new[] { "kaveloremote://join?code=246810" }, "246810")]
        [TestCase(new[] { "KAVELOREMOTE://join/path?x=1&CODE=135790" }, "135790")]
        [TestCase(new[] { "kaveloremote:?code=%31%32%33%34%35%36" }, "123456")]
        [TestCase(new[] { "kaveloremote://x?%63ode=112233" }, "112233")]
        [TestCase(new[] { "kaveloremote://x?code=12345&code=123456" }, "")]
        [TestCase(new[] { "kaveloremote://x?flag&code=998877" }, "998877")]
        [TestCase(new[] { "kaveloremote://x?code=+998877+" }, "")]
        [TestCase(new[] { "kaveloremote://x?code=12345", "555666" }, "555666")]
        [TestCase(new[] { "other://x?code=123456" }, "")]
        public void ExtractAccessCode(string[] args, string expected)
        {
            Assert.AreEqual(expected, LaunchArguments.ExtractAccessCode(args));
        }

        [TestCase(" 012345 ", "012345")]
        [TestCase("12345", "")]
        [TestCase(null, "")]
        [TestCase("12 456", "")]
        public void NormalizeForInterprocess(string text, string expected)
        {
            Assert.AreEqual(expected, LaunchArguments.NormalizeForInterprocess(text));
        }
    }

    [TestFixture]
    public class CopyDataTests
    {
        private static IntPtr Block(int byteCount, IntPtr data)
        {
            SingleInstanceCoordinator.CopyDataRecord record = new SingleInstanceCoordinator.CopyDataRecord();
            record.DataId = new IntPtr(1);
            record.ByteCount = byteCount;
            record.Data = data;
            IntPtr block = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(SingleInstanceCoordinator.CopyDataRecord)));
            Marshal.StructureToPtr(record, block, false);
            return block;
        }

        [Test]
        public void RecordOfTheSenderIsReadBack()
        {
            IntPtr block = SingleInstanceCoordinator.AllocCopyData("123456");
            try
            {
                SingleInstanceCoordinator.CopyDataRecord record = (SingleInstanceCoordinator.CopyDataRecord)
                    Marshal.PtrToStructure(block, typeof(SingleInstanceCoordinator.CopyDataRecord));
                Assert.AreEqual(14, record.ByteCount);
                Assert.AreEqual(new IntPtr(1), record.DataId);
                Assert.AreEqual("123456", SingleInstanceCoordinator.ReadCode(block));
            }
            finally
            {
                SingleInstanceCoordinator.FreeCopyData(block);
            }
        }

        [TestCase("123456", 14, "123456")]
        [TestCase("123456", 12, "123456")]
        [TestCase("1234567", 16, "")]
        [TestCase("1234567", 12, "123456")]
        [TestCase(" 123456 ", 18, "123456")]
        [TestCase("12ab56", 14, "")]
        [TestCase("123456", 1, "")]
        [TestCase("123456", 0, "")]
        [TestCase("123456", -4, "")]
        public void ReadsUpToTerminatorWithinByteCount(string text, int byteCount, string expected)
        {
            IntPtr data = Marshal.StringToHGlobalUni(text);
            IntPtr block = Block(byteCount, data);
            try
            {
                Assert.AreEqual(expected, SingleInstanceCoordinator.ReadCode(block));
            }
            finally
            {
                Marshal.FreeHGlobal(block);
                Marshal.FreeHGlobal(data);
            }
        }

        [Test]
        public void MalformedBlocksCarryNoCode()
        {
            Assert.AreEqual(string.Empty, SingleInstanceCoordinator.ReadCode(IntPtr.Zero));
            IntPtr block = Block(14, IntPtr.Zero);
            try
            {
                Assert.AreEqual(string.Empty, SingleInstanceCoordinator.ReadCode(block));
            }
            finally
            {
                Marshal.FreeHGlobal(block);
            }
        }

        [Test]
        public void ClaimedLengthFarBeyondTheCodeIsNotReadFurther()
        {
            // 64 readable units, claimed to be 2 GB: the reader stops at its own cap.
            IntPtr data = Marshal.StringToHGlobalUni(new string('7', 63));
            IntPtr block = Block(int.MaxValue, data);
            try
            {
                Assert.AreEqual(string.Empty, SingleInstanceCoordinator.ReadCode(block));
            }
            finally
            {
                Marshal.FreeHGlobal(block);
                Marshal.FreeHGlobal(data);
            }
        }
    }

    [TestFixture]
    public class PendingCodeTests
    {
        [SetUp]
        public void Clear()
        {
            SingleInstanceCoordinator.ConsumePendingCode(string.Empty);
        }

        [Test]
        public void SlotIsConsumedOnce()
        {
            SingleInstanceCoordinator.StorePendingCode("111111");
            Assert.AreEqual("111111", SingleInstanceCoordinator.ConsumePendingCode("999999"));
            Assert.AreEqual("999999", SingleInstanceCoordinator.ConsumePendingCode("999999"));
            Assert.AreEqual(string.Empty, SingleInstanceCoordinator.ConsumePendingCode(null));
        }

        [Test]
        public void LaterCodeReplacesEarlierAndInvalidChangesNothing()
        {
            SingleInstanceCoordinator.StorePendingCode(" 111111 ");
            SingleInstanceCoordinator.StorePendingCode("222222");
            SingleInstanceCoordinator.StorePendingCode("");
            SingleInstanceCoordinator.StorePendingCode("33333x");
            Assert.AreEqual("222222", SingleInstanceCoordinator.ConsumePendingCode(string.Empty));
        }

        [Test]
        public void ConcurrentWritersLeaveOneWholeCode()
        {
            System.Threading.Tasks.Parallel.For(0, 200, delegate(int i)
            {
                SingleInstanceCoordinator.StorePendingCode((100000 + i).ToString());
            });
            string code = SingleInstanceCoordinator.ConsumePendingCode(string.Empty);
            Assert.IsTrue(LaunchArguments.IsAccessCode(code), code);
        }
    }
}
