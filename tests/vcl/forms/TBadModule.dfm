object BadModule: TBadModule
  AddinName = 'Bad'
  object Bar1: TTestBar
    Count = 2
  end
  object Bar2: TTestBar
    Colour = 3
  end
end
