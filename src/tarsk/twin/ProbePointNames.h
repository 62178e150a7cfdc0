/*
 * Supplies the names from which probe-point enumerators and their texts are generated: a list
 * macro applies its argument X to each name in turn, so one caller can pass an enumerator maker
 * and another a string maker. Position alone carries the value, so inserting, removing or swapping
 * an entry renumbers what follows. Nothing stands between the entries, so X has to bring its own
 * comma. Disabled occurs in five of the lists, so the enumerations made from them need separate
 * scopes. The lists for single blocks have 16 entries, those for the router 32.
 */
#pragma once

// The value names of the probe-point enumerations of the tarsk chip design,
// in value order from 0. The router's probe points form one list of 128 names
// that the chip selects in four registers of 32 values each, so the list is
// split into four enumerations whose values restart at 0.
//
// Each list is an X-macro: the enumeration and its name table are both made
// from it, so that a name is written once.

#define TALVO_TARSK_KERNEL_SECTION_PROBE_POINTS(X) \
  X(Disabled)                                      \
  X(ZeroPadding)                                   \
  X(ConvolutionAnker)                              \
  X(ConvolutionFlowCTLLoopChannel)                 \
  X(ConvolutionBufferInLoopChannel)                \
  X(ConvolutionDecoderInLoopChannel)               \
  X(ConvolutionBufferAfterLoopChannel)             \
  X(ConvolutionFlowCTLLoopX)                       \
  X(ConvolutionBufferInLoopX)                      \
  X(ConvolutionCheckDecoderInLoopX)                \
  X(ConvolutionBufferAfterLoopX)                   \
  X(ConvolutionFlowCTLLoopY)                       \
  X(ConvolutionBufferInLoopY)                      \
  X(ConvolutionCheckDecoderInLoopY)                \
  X(CompressBlockA)                                \
  X(CompressBlockB)

// The A and B blocks have the same four stages, so a B stage is its A stage plus 4:
// ThresholdComputeA0 is 3 and ThresholdComputeB0 is 7. This does not hold for the last pair, where
// SpikeHeaderA is 14 and SpikeHeaderB follows directly at 15.
#define TALVO_TARSK_NEURON_PROBE_POINTS(X) \
  X(Disabled)                              \
  X(RWBlockA0)                             \
  X(RWBlockA1)                             \
  X(ThresholdComputeA0)                    \
  X(FlowCTLBlockA1)                        \
  X(RWBlockB0)                             \
  X(RWBlockB1)                             \
  X(ThresholdComputeB0)                    \
  X(FlowCTLBlockB1)                        \
  X(NeuronSpikeIn)                         \
  X(NeuronLeakIn)                          \
  X(NeuronRWIn)                            \
  X(NeuronToMem)                           \
  X(AddressDecompress)                     \
  X(SpikeHeaderA)                          \
  X(SpikeHeaderB)

// The loops are not evenly spaced, so a value cannot be computed from a loop number:
// FlowControlLoop0 is 6, FlowControlLoop1 is 10 and FlowControlLoop2 is 13. BufferAfterSRAM at 9
// widens the first gap, and loop 2 has no buffer entry before LeakEventCompress at 15.
#define TALVO_TARSK_LEAK_PROBE_POINTS(X) \
  X(Disabled)                            \
  X(KernelRW0)                           \
  X(KernelRW1)                           \
  X(LeakRW0)                             \
  X(LeakRW1)                             \
  X(ClockToHighSpeed)                    \
  X(FlowControlLoop0)                    \
  X(DecoderLoop0)                        \
  X(BufferAfterLoop0)                    \
  X(BufferAfterSRAM)                     \
  X(FlowControlLoop1)                    \
  X(DecoderLoop1)                        \
  X(BufferAfterLoop1)                    \
  X(FlowControlLoop2)                    \
  X(DecoderLoop2)                        \
  X(LeakEventCompress)

// Numbered names start at 0 within their group, not at the group's value: EncoderHead0 is 5,
// EncoderRow0 is 8 and EncoderColumn0 is 11, so EncoderColumn4 is 11 + 4 = 15, the last value. The
// underscore in ImageCut_ROI is part of the identifier and of any text made from it.
#define TALVO_TARSK_DVS_PROBE_POINTS(X) \
  X(Disabled)                           \
  X(ImageMerge)                         \
  X(Pooling)                            \
  X(ImageCut_ROI)                       \
  X(DVSToRouter)                        \
  X(EncoderHead0)                       \
  X(EncoderHead1)                       \
  X(EncoderHead2)                       \
  X(EncoderRow0)                        \
  X(EncoderRow1)                        \
  X(EncoderRow2)                        \
  X(EncoderColumn0)                     \
  X(EncoderColumn1)                     \
  X(EncoderColumn2)                     \
  X(EncoderColumn3)                     \
  X(EncoderColumn4)

// The one list for a single block without Disabled: the value is the channel number itself, so 0
// selects ReadoutChannel0 and cannot mean off. Putting a Disabled entry in front would shift the
// channels by one and push ReadoutChannel15 to 16, past four bits.
#define TALVO_TARSK_READOUT_PROBE_POINTS(X) \
  X(ReadoutChannel0)                        \
  X(ReadoutChannel1)                        \
  X(ReadoutChannel2)                        \
  X(ReadoutChannel3)                        \
  X(ReadoutChannel4)                        \
  X(ReadoutChannel5)                        \
  X(ReadoutChannel6)                        \
  X(ReadoutChannel7)                        \
  X(ReadoutChannel8)                        \
  X(ReadoutChannel9)                        \
  X(ReadoutChannel10)                       \
  X(ReadoutChannel11)                       \
  X(ReadoutChannel12)                       \
  X(ReadoutChannel13)                       \
  X(ReadoutChannel14)                       \
  X(ReadoutChannel15)

// Entries 0 to 31 of the whole router list. From 28 on, routes come in groups of ten, one group
// per destination, with the sources in the order DVS, C8, C0 to C7. A route's place in the whole
// list is 28 + 10 * d + s, where d is 0 to 7 for C0 to C7, 8 for Readout and 9 for C8, and s is 0
// for DVS, 1 for C8 and n + 2 for Cn. Only the first four routes into C0 fit here.
#define TALVO_TARSK_ROUTER0_PROBE_POINTS(X)  \
  X(Disabled)                                \
  X(B2DLSB)                                  \
  X(B2DMSB)                                  \
  X(BufferAfterLSBAndMSBMerge)               \
  X(AERSRAMToC0Buffer)                       \
  X(AERSRAMToC1Buffer)                       \
  X(AERSRAMToC2Buffer)                       \
  X(AERSRAMToC3Buffer)                       \
  X(AERSRAMToC4Buffer)                       \
  X(AERSRAMToC5Buffer)                       \
  X(AERSRAMToC6Buffer)                       \
  X(AERSRAMToC7Buffer)                       \
  X(AERSRAMToC8Buffer)                       \
  X(EventToRouterBuffer)                     \
  X(AERSRAMToDVSBuffer)                      \
  X(AERSRAMEventInToMonitorBufferBeforeFIFO) \
  X(MonitorRouterFromDVS)                    \
  X(MonitorRouterFromII)                     \
  X(MonitorRouterFromC8)                     \
  X(MonitorRouterFromC0)                     \
  X(MonitorRouterFromC1)                     \
  X(MonitorRouterFromC2)                     \
  X(MonitorRouterFromC3)                     \
  X(MonitorRouterFromC4)                     \
  X(MonitorRouterFromC5)                     \
  X(MonitorRouterFromC6)                     \
  X(MonitorRouterFromC7)                     \
  X(IIToDVSPre)                              \
  X(DVSToC0)                                 \
  X(C8ToC0)                                  \
  X(C0ToC0)                                  \
  X(C1ToC0)

// Value v here is entry 32 + v of the whole list. It opens with the six remaining routes into C0,
// so value 0 is the route C2ToC0 and not an off state. As an example, C0ToC2 is entry 28 + 20 + 2
// = 50, which gives value 18 in this enumeration.
#define TALVO_TARSK_ROUTER1_PROBE_POINTS(X) \
  X(C2ToC0)                                 \
  X(C3ToC0)                                 \
  X(C4ToC0)                                 \
  X(C5ToC0)                                 \
  X(C6ToC0)                                 \
  X(C7ToC0)                                 \
  X(DVSToC1)                                \
  X(C8ToC1)                                 \
  X(C0ToC1)                                 \
  X(C1ToC1)                                 \
  X(C2ToC1)                                 \
  X(C3ToC1)                                 \
  X(C4ToC1)                                 \
  X(C5ToC1)                                 \
  X(C6ToC1)                                 \
  X(C7ToC1)                                 \
  X(DVSToC2)                                \
  X(C8ToC2)                                 \
  X(C0ToC2)                                 \
  X(C1ToC2)                                 \
  X(C2ToC2)                                 \
  X(C3ToC2)                                 \
  X(C4ToC2)                                 \
  X(C5ToC2)                                 \
  X(C6ToC2)                                 \
  X(C7ToC2)                                 \
  X(DVSToC3)                                \
  X(C8ToC3)                                 \
  X(C0ToC3)                                 \
  X(C1ToC3)                                 \
  X(C2ToC3)                                 \
  X(C3ToC3)

// Value v here is entry 64 + v. The cut falls inside two groups: the last four routes into C3 open
// the list, and the first eight into C6 close it. C3ToC5 is entry 28 + 50 + 5 = 83, so its value
// is 19.
#define TALVO_TARSK_ROUTER2_PROBE_POINTS(X) \
  X(C4ToC3)                                 \
  X(C5ToC3)                                 \
  X(C6ToC3)                                 \
  X(C7ToC3)                                 \
  X(DVSToC4)                                \
  X(C8ToC4)                                 \
  X(C0ToC4)                                 \
  X(C1ToC4)                                 \
  X(C2ToC4)                                 \
  X(C3ToC4)                                 \
  X(C4ToC4)                                 \
  X(C5ToC4)                                 \
  X(C6ToC4)                                 \
  X(C7ToC4)                                 \
  X(DVSToC5)                                \
  X(C8ToC5)                                 \
  X(C0ToC5)                                 \
  X(C1ToC5)                                 \
  X(C2ToC5)                                 \
  X(C3ToC5)                                 \
  X(C4ToC5)                                 \
  X(C5ToC5)                                 \
  X(C6ToC5)                                 \
  X(C7ToC5)                                 \
  X(DVSToC6)                                \
  X(C8ToC6)                                 \
  X(C0ToC6)                                 \
  X(C1ToC6)                                 \
  X(C2ToC6)                                 \
  X(C3ToC6)                                 \
  X(C4ToC6)                                 \
  X(C5ToC6)

// Value v here is entry 96 + v. As a destination C8 comes last, after Readout, although as a
// source it comes second, after DVS; swapping the two final groups would mislabel twenty routes.
// C0ToC8 is entry 28 + 90 + 2 = 120, value 24, and C7ToC8 ends the list at entry 127, value 31.
#define TALVO_TARSK_ROUTER3_PROBE_POINTS(X) \
  X(C6ToC6)                                 \
  X(C7ToC6)                                 \
  X(DVSToC7)                                \
  X(C8ToC7)                                 \
  X(C0ToC7)                                 \
  X(C1ToC7)                                 \
  X(C2ToC7)                                 \
  X(C3ToC7)                                 \
  X(C4ToC7)                                 \
  X(C5ToC7)                                 \
  X(C6ToC7)                                 \
  X(C7ToC7)                                 \
  X(DVSToReadout)                           \
  X(C8ToReadout)                            \
  X(C0ToReadout)                            \
  X(C1ToReadout)                            \
  X(C2ToReadout)                            \
  X(C3ToReadout)                            \
  X(C4ToReadout)                            \
  X(C5ToReadout)                            \
  X(C6ToReadout)                            \
  X(C7ToReadout)                            \
  X(DVSToC8)                                \
  X(C8ToC8)                                 \
  X(C0ToC8)                                 \
  X(C1ToC8)                                 \
  X(C2ToC8)                                 \
  X(C3ToC8)                                 \
  X(C4ToC8)                                 \
  X(C5ToC8)                                 \
  X(C6ToC8)                                 \
  X(C7ToC8)
