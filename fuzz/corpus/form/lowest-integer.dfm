object M: TTestModule
  Tag = -$8000000000000000
end
