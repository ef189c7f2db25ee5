# The capture logic against a scripted backend: no sound server needed.
kelmora_test(capture_test SOURCES SystemCaptureTest.cpp LIBS kelmora_capture)
