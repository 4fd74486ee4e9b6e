package platform.hosttest;

/** Classes whose "instance" cannot serve as a published object. */
public final class OddFields {
    private OddFields() {}

    public static class NoInstance {}

    public static class PrivateInstance {
        private static PrivateInstance instance = new PrivateInstance();
    }

    public static class NotStatic {
        public NotStatic instance;
    }

    public static class Primitive {
        public static int instance = 3;
    }

    public static class BrokenInitialiser {
        public static BrokenInitialiser instance;

        static {
            if (Boolean.TRUE) {
                throw new IllegalStateException("initialiser failed");
            }
        }
    }
}
