# The servo simulator's decoder: any bytes, in any pieces.  Its inputs run
# to 4 KB, so the smoke run is kept shorter than the default.
ngauge_fuzzer(servo_decoder ServoDecoderFuzz.cpp LIBS ngauge_servo_decoder RUNS 100000)
