object MixedCase: TMixed_case2Form
  Caption = 'Described'
end
