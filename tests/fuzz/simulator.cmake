# The servo simulator's decoder: any bytes, in any pieces.
ngauge_fuzzer(servo_decoder ServoDecoderFuzz.cpp LIBS ngauge_servo_decoder)
